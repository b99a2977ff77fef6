// Run control and breakpoints against the simulated board running the sample program: single steps
// checked against s51, breakpoints with pass counts, a run to an address, a stop from a second IDE
// thread, a board that never halts or stops answering, a disconnect during a run, injected board
// faults, conditional breakpoints and a page-RAM chip. After every scenario code memory holds exactly
// what it held after connecting.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "core/TargetFixture.h"
#include "core/session/COzmiInfo.h"
#include "core/session/LcdLinks.h"
#include "core/target/Breakpoints.h"
#include "core/target/RunControl.h"
#include "core/target/RunSteps.h"
#include "core/target/TargetContext.h"
#include "ice/BoardStatus.h"
#include "ice/IceGlobals.h"
#include "ice/transport/IceLib.h"
#include "platform/Format.h"
#include "platform/runtime/DebugOutput.h"
#include "platform/ui/UiScript.h"
#include "sim/S51Runner.h"

namespace targettest {
namespace {

const std::string kChipDead = "The target does not answer the stop request. Please check the ICE board and the chip.";
constexpr char kRunsOn[] = "Go : the target did not stop and runs on. Its registers and memory are shown again once it "
                           "halts (stop it again, or reset it).";

// The scope address the IDE is told at a halt, as the test IDE records it.
std::string ScopeText(DWORD dwPC)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%08X", 0x01000000u | dwPC);
    return sz;
}

DWORD GoStep(WORD nCode, DWORD nSteps = 0, DWORD dwAdr = 0)
{
    HostAddress a{};
    a.Adr = dwAdr;
    return AG_GoStep(nCode, nSteps, &a);
}

// The fake clock, but sleeps of one thread wait until the test lets them go (ten seconds at most, so
// that a fault cannot hang the test).
class CGatedClock : public platform::FakeClock {
public:
    void Gate(std::thread::id id)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Gated = id;
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bOpen = true;
        m_Cv.notify_all();
    }
    void SleepMs(std::uint32_t ms) override
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            if (std::this_thread::get_id() == m_Gated)
                m_Cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_bOpen; });
        }
        FakeClock::SleepMs(ms);
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    std::thread::id m_Gated;
    bool m_bOpen = false;
};

class RunTest : public TargetTest {
protected:
    void TearDown() override
    {
        IceLibSetTimeout(ICELIB_TIMEOUT_MS);
        TargetTest::TearDown();
    }

    // Runs without end on this thread while a second IDE thread stops the run once the output window
    // shows that the run is polling (the board given `fault` first, when there is one); the stop's result.
    DWORD RunAndStop(const std::string& fault = "")
    {
        m_Ide.Clear();
        std::atomic<DWORD> stop{99};
        std::thread ide([&] {
            while (!Polling())
                std::this_thread::yield();
            if (!fault.empty())
                Ctl(fault);
            stop = AG_GoStep(AG_GOSTEP_STOP, 0, nullptr);
        });
        EXPECT_EQ(0u, GoStep(AG_GOSTEP_FOREVER));
        ide.join();
        return stop;
    }
    bool Polling()
    {
        for (const std::string& line : WindowLines())
            if (line == "Running....")
                return true;
        return false;
    }
    int CountLines(const std::string& text)
    {
        int n = 0;
        for (const std::string& line : WindowLines())
            n += line == text;
        return n;
    }
    CGatedClock m_GatedClock;
};

TEST_F(RunTest, SingleStepsFollowS51)
{
    ConnectBoard();
    DWORD done = 0;
    for (DWORD total : {1u, 4u, 21u, 90u}) {
        EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, total - done));
        done = total;
        simtest::S51State s51;
        std::string error;
        ASSERT_TRUE(simtest::RunS51(SampleHex(), total, s51, error)) << error;
        SCOPED_TRACE("after " + std::to_string(total) + " steps");
        EXPECT_EQ(s51.pc, Pc());
        BYTE acc = 0;
        WORD dptr = 0;
        EXPECT_EQ(AG_OK, AG_RegAcc(AG_READ, AG_REG_ACC, &acc));
        EXPECT_EQ(AG_OK, AG_RegAcc(AG_READ, AG_REG_DPTR, &dptr));
        EXPECT_EQ(s51.sfr[0xE0 - 0x80], acc);
        EXPECT_EQ(s51.sfr[0x82 - 0x80] | s51.sfr[0x83 - 0x80] << 8, dptr);
        for (BYTE sfr : {0xD0, 0x81, 0xF0, 0x90})
            EXPECT_EQ(s51.sfr[sfr - 0x80], ReadByte(kData | sfr)) << "SFR " << std::hex << int(sfr);
        // Internal RAM up to the stack pointer (the monitor keeps the halt's return address above it).
        const BYTE sp = s51.sfr[0x81 - 0x80];
        std::vector<BYTE> iram;
        EXPECT_EQ(AG_OK, Read(kIdata, iram, sp + 1u));
        EXPECT_EQ(std::vector<BYTE>(s51.iram.begin(), s51.iram.begin() + sp + 1), iram);
    }
    const std::vector<std::string> lines = WindowLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(
        "Step..PC=" +
            [&] {
                char sz[8];
                std::snprintf(sz, sizeof sz, "%04X", Pc());
                return std::string(sz);
            }() +
            "..",
        lines.back());
}

TEST_F(RunTest, BreakpointStopsOnTheHitItsPassCountNames)
{
    ConnectBoard();
    HostBreakpoint* pBp = AddBreak(kStep, 3);
    AddBreak(0x1000);  // never reached
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_FOREVER));
    EXPECT_EQ(kStep, Pc());
    EXPECT_EQ(2, ReadByte(kData | kCounter));  // step() increments it after the halt's place
    EXPECT_EQ(1u, pBp->dwPassCount);
    // The return address the IDE sees on the stack points into main().
    const BYTE sp = ReadByte(kData | 0x81);
    EXPECT_EQ(kReturnToMain & 0xFF, ReadByte(kIdata | (sp - 1)));
    EXPECT_EQ(kReturnToMain >> 8, ReadByte(kIdata | sp));
    int nScopes = 0;
    for (const auto& call : m_Ide.Calls()) {
        if (call.nCode != HOST_CB_SCOPE)
            continue;
        ++nScopes;
        EXPECT_EQ(ScopeText(kStep), call.text);  // the breakpoint's address, not the board's PC past it
    }
    EXPECT_EQ(3, nScopes);  // every halt of the run reports its scope
    ExpectCodeUntouched();

    EXPECT_EQ(0u, GoStep(AG_GOSTEP_FOREVER));
    EXPECT_EQ(kStep, Pc());
    EXPECT_EQ(3, ReadByte(kData | kCounter));
    ExpectCodeUntouched();
    EXPECT_EQ(0, PlacedBreakCount());
}

// A breakpoint that the IDE removes or disables while the target runs (here by the command of another
// breakpoint, which the IDE runs meanwhile): its break opcode stays in code until the run ends, and a
// halt on it is no stop.
struct GoneBreak {
    HostBreakpoint** ppHead;
    HostBreakpoint* pBp;
    bool bRemove;
};
GoneBreak s_Gone;

HostCallbackResult DropBreakOnCommand(int nCode, void*)
{
    if (nCode != HOST_CB_COMMAND || !s_Gone.pBp)
        return 0;
    if (s_Gone.bRemove) {
        HostBreakpoint** ppLink = s_Gone.ppHead;
        while (*ppLink != s_Gone.pBp)
            ppLink = &(*ppLink)->pNext;
        *ppLink = s_Gone.pBp->pNext;
    } else {
        s_Gone.pBp->dwFlags &= ~HOST_BP_ENABLED;
    }
    s_Gone.pBp = nullptr;
    return 0;
}

TEST_F(RunTest, BreakpointGoneDuringTheRunDoesNotStopIt)
{
    for (bool bRemove : {true, false}) {
        SCOPED_TRACE(bRemove ? "removed" : "disabled");
        ConnectBoard();
        static char szCommand[] = "drop";
        AddBreak(kCallStep)->pszCommand = szCommand;
        HostBreakpoint* pGone = AddBreak(kStep);
        AddBreak(kReturnToMain);
        s_Gone = {&m_Ide.pBpHead, pGone, bRemove};
        ASSERT_EQ(0u, AG_Init(AG_INITITEM | AG_ITEM_CALLBACK, reinterpret_cast<void*>(&DropBreakOnCommand)));
        EXPECT_EQ(0u, GoStep(AG_GOSTEP_FOREVER));
        EXPECT_EQ(nullptr, s_Gone.pBp);  // the command ran
        EXPECT_EQ(kReturnToMain, Pc());
        EXPECT_EQ(1, ReadByte(kData | kCounter));
        ExpectCodeUntouched();
        EXPECT_EQ(0, PlacedBreakCount());
        m_Ide.HandOver();
        m_Breaks.clear();
        m_Ide.pBpHead = nullptr;
    }
}

TEST_F(RunTest, RunToAnAddressAndStopsFromASecondThread)
{
    ConnectBoard();
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_TOADDR, 0, 0xFF000000u | (kStep + 4)));
    EXPECT_EQ(kStep + 4, Pc());
    EXPECT_EQ(0, ReadByte(kData | kCounter));
    // To an address where the IDE has a breakpoint, whatever its pass count: the next arrival there,
    // even when an earlier run went to an address on the way.
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_TOADDR, 0, 0xFF000000u | kCallStep));
    DWORD dwPC = 0xFF000000u | (kCallStep - 4);
    EXPECT_EQ(AG_OK, AG_RegAcc(AG_WRITE, AG_REG_PC, &dwPC));
    AddBreak(kStep, 3);
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_TOADDR, 0, 0xFF000000u | kStep));
    EXPECT_EQ(kStep, Pc());
    EXPECT_EQ(1, ReadByte(kData | kCounter));
    ExpectCodeUntouched();
    m_Ide.pBpHead = nullptr;

    AddBreak(0x1000);
    EXPECT_EQ(1u, RunAndStop());
    EXPECT_EQ(0, _gDrvState.bRunning);
    EXPECT_EQ(0, _gDrvState.bStopRequest);
    EXPECT_GE(Pc(), kStep);
    EXPECT_LT(Pc(), 0x1B0u);
    ExpectCodeUntouched();

    // A stop while nothing runs is answered and kept for nothing: the next step steps one instruction,
    // also after a run that ended on a breakpoint (the board's hardware break is clear then), and after a
    // run that did not start.
    for (const bool bRefusedRun : {false, true}) {
        SCOPED_TRACE(bRefusedRun ? "after a refused run" : "after a run to a breakpoint");
        EXPECT_EQ(0u, GoStep(AG_GOSTEP_TOADDR, 0, 0xFF000000u | kStep));
        ASSERT_EQ(kStep, Pc());
        if (bRefusedRun) {
            platform::ui::ClearJournal();
            EXPECT_EQ(0u, GoStep(AG_GOSTEP_TOADDR, 0, 0xFF001C10u));  // in the ICE monitor
            ASSERT_EQ(1u, platform::ui::Journal().size());
        }
        std::string debug;
        {
            platform::win::ScopedDebugOutput capture([&](std::string_view text) { debug += text; });
            EXPECT_EQ(1u, GoStep(AG_GOSTEP_STOP));
        }
        EXPECT_NE(std::string::npos, debug.find("StopExec"));
        platform::ui::ClearJournal();
        EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, 1));
        EXPECT_EQ(kStep + 2, Pc());
        EXPECT_EQ(std::vector<std::string>{}, platform::ui::Journal());
    }
}

// A halt on a break opcode: the board's PC is one past it; the PC, the status block and the return
// address the monitor pushed are made to point at the breakpoint, the last only where it lies within
// internal RAM (status byte 7, SP + 3, from 2 to 0xFC).
TEST_F(RunTest, BreakOpcodeHaltPointsAtTheBreakpoint)
{
    const struct {
        BYTE sp;
        bool bPatched;
    } cases[] = {{0x07, true}, {0xF9, true}, {0xFA, false}, {0xFE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sp));
        ConnectBoard();
        HostAddress a{};
        a.Adr = kData | 0x81;
        BYTE sp = c.sp;
        ASSERT_EQ(AG_OK, AG_MemAcc(AG_WRITE, &sp, &a, 1));
        EXPECT_EQ(0u, GoStep(AG_GOSTEP_TOADDR, 0, 0xFF000100u));  // LJMP 0x0100 at 0
        EXPECT_EQ(0x0100u, Pc());
        EXPECT_EQ(0x0100u, StatusPC(pIceStatus));
        EXPECT_EQ(c.sp, ReadByte(kData | 0x81));
        // The board pushed 0x0101; the image shows the breakpoint's address where it may.
        const BYTE lo = _gDrvState.IramImage[static_cast<BYTE>(c.sp + 1)];
        const BYTE hi = _gDrvState.IramImage[static_cast<BYTE>(c.sp + 2)];
        EXPECT_EQ(c.bPatched ? 0x00 : 0x01, lo);
        if (c.sp + 2 <= 0xFF) {
            EXPECT_EQ(0x01, hi);
        }
        ExpectCodeUntouched();
        // Read again after the run took its break opcode out (as after a failed run), the halt still is
        // the breakpoint's.
        ForgetHalt();
        ASSERT_TRUE(HaltImagesReady());
        EXPECT_EQ(0x0100u, ReadPC() & 0xFFFF);
    }
}

// A step series of no steps and a stop while nothing runs end as a halt would: no board traffic, the
// images stale, the register record refreshed from them and the IDE's PC set; the run state is left as
// it was.
TEST_F(RunTest, NoStepsAndAnIdleStopEndLikeAHalt)
{
    ConnectBoard();
    DriverState& s = _gDrvState;
    for (WORD nCode : {AG_GOSTEP_STEPS, AG_GOSTEP_STOP}) {
        SCOPED_TRACE(nCode);
        nIceState = 3;
        s.bRegsValid = 1;
        s.RegRecord.ACC = static_cast<BYTE>(~s.SfrImage[SfrIndex(0xE0)]);
        m_Ide.dwPC = 0;
        ResetCounters();
        EXPECT_EQ(nCode == AG_GOSTEP_STOP ? 1u : 0u, GoStep(nCode, 0));
        EXPECT_EQ(0u, Counters()["total"]);
        // No hardware break was set: the run state stays as the board is, so the next step sets it.
        EXPECT_EQ(3, nIceState);
        EXPECT_EQ(s.SfrImage[SfrIndex(0xE0)], s.RegRecord.ACC);
        EXPECT_EQ(0xFF000000u, m_Ide.dwPC);
    }
}

// With the LCD view on, a run without end goes on after every halt until the editor breaks it; a stop
// from the IDE's second thread ends it all the same, without asking the editor, even when the run
// thread sees the halt before the stop's own PC read (the stop thread is held there until the run ended).
TEST_F(RunTest, StopEndsARunWithoutEndThatTheLcdViewKeepsGoing)
{
    ConnectBoard();
    AddBreak(0x1000);
    static std::atomic<int> s_nEditorAsked;
    s_nEditorAsked = 0;
    const LcdLinks saved = g_LcdLinks;
    g_LcdLinks.pfnIsViewOn = [] { return 1; };
    g_LcdLinks.pfnBreakSegmentByte = [] {
        ++s_nEditorAsked;
        return 1;  // a run the stop failed to end ends here instead of running on
    };
    m_pClockScope.reset();
    m_pClockScope = std::make_unique<platform::ScopedClock>(m_GatedClock);
    m_Ide.Clear();
    std::atomic<DWORD> stop{99};
    std::thread ide([&] {
        while (!Polling())
            std::this_thread::yield();
        m_GatedClock.Gate(std::this_thread::get_id());
        stop = AG_GoStep(AG_GOSTEP_STOP, 0, nullptr);
    });
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_FOREVER));
    m_GatedClock.Open();
    ide.join();
    g_LcdLinks = saved;

    EXPECT_EQ(1u, stop);
    EXPECT_EQ(0, s_nEditorAsked);
    EXPECT_EQ(0u, _gDrvState.bKeepRunning);
    EXPECT_EQ(0, _gDrvState.bRunning);
    EXPECT_GE(Pc(), kStep);
    EXPECT_LT(Pc(), 0x1B0u);
    ExpectCodeUntouched();
}

// A halt whose control-status read failed reads 0xFF, every bit set: that is no break-opcode halt, and
// the PC stays the board's (LJMP 0x0100 at 0 takes the step there). The status is asked for only where
// a break opcode may sit before the PC: here the code the connect read holds one at 0x00FF.
TEST_F(RunTest, FailedStatusReadIsNoBreakOpcodeHalt)
{
    ConnectBoard();
    _gDrvState._pPageBuf[0x00FF] = 0xA5;
    Ctl("fault R4 fail times=1");
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, 1));
    Ctl("fault clear");
    EXPECT_EQ(0x0100u, Pc());
    EXPECT_EQ(0x0100u, StatusPC(pIceStatus));
    EXPECT_EQ(0u, Counters()["W9"]);  // no displaced byte handed to the board
    EXPECT_EQ(3u, Counters()["R4"]);  // the failed read, then two that agree
    ExpectCodeUntouched();
}

// A target that does not halt for a stop request runs on: the run fails with a box, and until a halt is
// read again nothing of the halt before the run is shown as the target's: register and memory reads
// fail, each with the reason in the output window, and so does a step. Once the target halts for the
// hardware break, they work again.
TEST_F(RunTest, BoardThatNeverHaltsEndsInChipDead)
{
    ConnectBoard();
    AddBreak(0x1000);
    platform::ui::ClearJournal();
    Ctl("fault W3 nohalt");
    EXPECT_EQ(1u, RunAndStop());
    const std::vector<std::string> lines = WindowLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(kChipDead, lines.back());
    EXPECT_GE(CountLines("Running...."), 5);
    EXPECT_EQ(std::vector<std::string>({"box \"\" \"" + std::string(kRunsOn) + "\" [ok] -> 1"}),
              platform::ui::Journal());

    m_Ide.Clear();
    DWORD dwPC = 0;
    EXPECT_EQ(AG_REFUSED, AG_RegAcc(AG_READ, AG_REG_PC, &dwPC));
    EXPECT_EQ(AG_REFUSED, AG_AllReg(AG_READ, nullptr));
    for (DWORD dwAdr : {kData | kCounter, kIdata | 0x90, kData | 0x90, kXdata | 0x10}) {
        SCOPED_TRACE(testing::Message() << std::hex << dwAdr);
        std::vector<BYTE> buf;
        DWORD err = 0;
        EXPECT_EQ(AG_READFAILED, Read(dwAdr, buf, 1, &err));
        EXPECT_EQ(dwAdr, err);
        EXPECT_EQ(AG_WRITEFAILED, Write(dwAdr, {0x5A}, &err));
        EXPECT_EQ(dwAdr, err);
    }
    EXPECT_EQ(10, CountLines(kChipDead));
    EXPECT_EQ(std::string::npos, Ctl("status").find("target=halted"));
    platform::ui::ClearJournal();
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, 1));
    EXPECT_EQ(std::vector<std::string>({"box \"\" \"Step : read PC failed!\" [ok] -> 1"}), platform::ui::Journal());

    Ctl("fault clear");
    EXPECT_EQ(AG_OK, AG_RegAcc(AG_READ, AG_REG_PC, &dwPC));
    EXPECT_NE(std::string::npos, Ctl("status").find(platform::Format("pc=%04x", dwPC & 0xFFFF)));
    EXPECT_EQ(Dump("iram", kCounter, 1)[0], ReadByte(kData | kCounter));
    ExpectCodeUntouched();
}

// A PC read that the board fails tells nothing of the target: it is no halt (at 0000 or anywhere), and
// the run goes on polling the target where it runs.
TEST_F(RunTest, FailedPcReadsAreNoHalt)
{
    ConnectBoard();
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_TOADDR, 0, 0xFF000000u | kStep));
    AddBreak(kReturnToMain, 2);
    m_Ide.Clear();
    Ctl("fault R1 fail times=3");
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_FOREVER));
    Ctl("fault clear");
    EXPECT_EQ(kReturnToMain, Pc());
    EXPECT_EQ(2, ReadByte(kData | kCounter));
    for (const auto& call : m_Ide.Calls()) {
        if (call.nCode == HOST_CB_SCOPE) {
            EXPECT_EQ(ScopeText(kReturnToMain), call.text);
        }
    }
    ExpectCodeUntouched();
}

// A board that refuses every command during a run: the stop request returns, the run gives up with
// "ChipDead", and the IDE's record keeps the PC and registers of the last halt (though they are not read
// as the target's until it halts again).
TEST_F(RunTest, BoardThatRefusesEverythingEndsInChipDeadAtTheLastHalt)
{
    ConnectBoard();
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_TOADDR, 0, 0xFF000000u | kStep));
    const RegisterRecord before = _gDrvState.RegRecord;
    AddBreak(0x1000);
    EXPECT_EQ(1u, RunAndStop("fault * fail"));
    Ctl("fault clear");
    ASSERT_FALSE(WindowLines().empty());
    EXPECT_EQ(kChipDead, WindowLines().back());
    EXPECT_EQ(kStep, Pc());
    EXPECT_EQ(0, std::memcmp(&before, &_gDrvState.RegRecord, sizeof before));
    for (const auto& call : m_Ide.Calls())
        EXPECT_NE(HOST_CB_SCOPE, call.nCode);
    g_OzmiInfo.StopTarget();  // the IDE disconnects
    ExpectCodeUntouched();
    EXPECT_EQ(0, PlacedBreakCount());
}

// A board that acknowledges a command of a run without carrying it out. Every resume from a breakpoint
// first runs the instruction under it alone: the board that left the target on the break (the break
// return or the displaced byte not carried out) fails the run at once, at the first pass, which the
// IDE is shown; so does one that did not let it run on after that step. (A stop from a second thread
// ends a run that would poll for ever.)
TEST_F(RunTest, BoardThatAcknowledgesAResumeWithoutItFailsTheRun)
{
    const std::string stayed = "Go : the target stayed at the breakpoint at 015C: the board did not let it run.";
    const struct {
        const char* fault;
        std::string box;
        DWORD pc;
        BYTE counter;  // step() counts its calls after the breakpoint
    } cases[] = {
        {"fault W4 nohalt after=1 times=1", stayed, kStep, 0},  // the step off the breakpoint
        {"fault W9 nohalt times=1", stayed, kStep, 0},          // the displaced byte of the first pass
        {"fault W4 nohalt after=2 times=1",                     // the resume after that step
         "Go : the target halted at 015E, where it has no breakpoint: the board did not let it run.", kStep + 2, 0},
        {"fault W3 nohalt times=1",  // the hardware break of that step: the target ran a whole pass
         "Go : the board ran the target on from the breakpoint at 015C instead of one instruction.", kStep, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ConnectBoard();
        AddBreak(kStep, 3);
        platform::ui::ClearJournal();
        Ctl(c.fault);
        std::mutex mutex;
        std::condition_variable ended;
        bool bEnded = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!ended.wait_for(lock, std::chrono::seconds(5), [&] { return bEnded; }))
                AG_GoStep(AG_GOSTEP_STOP, 0, nullptr);
        });
        EXPECT_EQ(0u, GoStep(AG_GOSTEP_FOREVER));
        {
            std::lock_guard<std::mutex> lock(mutex);
            bEnded = true;
        }
        ended.notify_all();
        watchdog.join();
        Ctl("fault clear");
        EXPECT_EQ(std::vector<std::string>({"box \"\" \"" + c.box + "\" [ok] -> 1"}), platform::ui::Journal());
        EXPECT_EQ(c.pc, Pc());
        EXPECT_EQ(c.counter, ReadByte(kData | kCounter));
        ExpectCodeUntouched();
        // The target is where the IDE is told: the next run goes on from there to the breakpoint.
        EXPECT_EQ(0u, GoStep(AG_GOSTEP_FOREVER));
        EXPECT_EQ(kStep, Pc());
        ExpectCodeUntouched();
        m_Breaks.clear();
        m_Ide.pBpHead = nullptr;
    }
}

// A board that acknowledges the resume of a step or run without carrying it out leaves the halt the
// resume started from: after the connect's reset the LJMP at 0 could aim at itself, but does not, and a
// run started at the halt of a run to an address (its break opcode taken out since) would otherwise take
// that halt's flag as its own.
TEST_F(RunTest, ResumesTheBoardDidNotCarryOutFailWhereTheyStarted)
{
    ConnectBoard();
    // The driver's image of the program, as a session that loaded it has it.
    const std::vector<BYTE> code = Dump("code", 0, kFlashSize);
    std::copy(code.begin(), code.end(), g_OzmiInfo._pROMBuf.get());
    std::fill_n(g_OzmiInfo._pROMBuf.get() + CODE_IMAGE_SIZE, kFlashSize, 1);
    platform::ui::ClearJournal();
    Ctl("fault W4 nohalt times=1");
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, 2));
    EXPECT_EQ(std::vector<std::string>({"box \"\" \"Step : the board did not carry out the step!\" [ok] -> 1"}),
              platform::ui::Journal());
    EXPECT_EQ(0u, Pc());
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, 2));
    EXPECT_EQ(0x0103u, Pc());  // LJMP 0x0100, then one instruction of three bytes

    EXPECT_EQ(0u, GoStep(AG_GOSTEP_TOADDR, 0, 0xFF000000u | (kStep + 4)));
    EXPECT_EQ(kStep + 4, Pc());
    platform::ui::ClearJournal();
    Ctl("fault W4 nohalt times=1");
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_TOADDR, 0, 0xFF000000u | kCallStep));
    Ctl("fault clear");
    EXPECT_EQ(std::vector<std::string>(
                  {platform::Format("box \"\" \"Go : the board did not let the target run from %04X.\" [ok] -> 1",
                                    static_cast<unsigned>(kStep + 4))}),
              platform::ui::Journal());
    EXPECT_EQ(kStep + 4, Pc());
    ExpectCodeUntouched();
    // The target is where the IDE is told: the next run goes on from there.
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_TOADDR, 0, 0xFF000000u | kCallStep));
    EXPECT_EQ(kCallStep, Pc());
    EXPECT_EQ(1u, platform::ui::Journal().size());
    ExpectCodeUntouched();
}

// PSW bit 0 is the parity of ACC on an 8051: a status block whose PSW disagrees was corrupted on its way
// (an inverted PSW would select register bank 3, and go back into the target at the next resume). It
// is read once more; corrupted again, the read fails.
TEST_F(RunTest, StatusBlockWhosePswParityDisagreesWithAccIsNoHalt)
{
    const auto boardPsw = [this] {
        const std::string regs = Ctl("regs");
        const auto at = regs.find("psw=");
        return at == std::string::npos ? 0x100u
                                       : static_cast<unsigned>(std::stoul(regs.substr(at + 4, 2), nullptr, 16));
    };
    ConnectBoard();
    platform::ui::ClearJournal();
    Ctl("fault R1 corrupt times=1");
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, 1));
    EXPECT_TRUE(platform::ui::Journal().empty());
    EXPECT_EQ(boardPsw(), ReadByte(kData | 0xD0));
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, 1));
    EXPECT_EQ(0u, boardPsw() & 0x18) << "the register bank";

    const DWORD dwPC = Pc();
    const unsigned psw = boardPsw();
    Ctl("fault R1 corrupt");
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, 1));
    Ctl("fault clear");
    EXPECT_EQ(std::vector<std::string>({"box \"\" \"Step : read PC failed!\" [ok] -> 1"}), platform::ui::Journal());
    EXPECT_NE(0, CountLines("The board's status block was corrupted: its PSW parity does not match ACC."));
    EXPECT_EQ(psw, boardPsw());
    // The step went, where to is read again before the next one.
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, 1));
    EXPECT_EQ(1u, platform::ui::Journal().size());
    EXPECT_NE(dwPC, Pc());
    EXPECT_EQ(boardPsw(), ReadByte(kData | 0xD0));
}

// A board that stops answering during a run (a board process stopped, a cable pulled: its exchanges
// time out), or that is gone (they fail at once): the run ends by itself, without a stop request, with
// the message that the board does not answer, after no more than one time-out. The session is over;
// the break opcode the board could not give back is the next connect's to put back.
TEST_F(RunTest, BoardThatStopsAnsweringEndsTheSessionAndTheNextConnectRepairsItsCode)
{
    const std::string lost = "The ICE board does not answer, so the debugging session has ended. Check the "
                             "board's connection and connect again.";
    for (const char* fault : {"fault * drop", "quit"}) {
        SCOPED_TRACE(fault);
        ConnectBoard();
        EXPECT_EQ(0u, GoStep(AG_GOSTEP_TOADDR, 0, 0xFF000000u | kStep));
        const RegisterRecord before = _gDrvState.RegRecord;
        const std::vector<BYTE> code = m_CodeAtConnect;
        AddBreak(0x1000);
        IceLibSetTimeout(300);  // the exchange the silent board leaves unanswered
        platform::ui::ClearJournal();
        m_Ide.Clear();
        std::atomic<bool> bRunEnded{false};
        std::thread board([&] {
            while (!Polling() && !bRunEnded)
                std::this_thread::yield();
            bool bOk = false;
            m_pBoards->Ctl(0, fault, &bOk);
        });
        EXPECT_EQ(0u, GoStep(AG_GOSTEP_FOREVER));
        bRunEnded = true;
        board.join();
        IceLibSetTimeout(ICELIB_TIMEOUT_MS);
        EXPECT_EQ(std::vector<std::string>({"box \"\" \"" + lost + "\" [ok] -> 1"}), platform::ui::Journal());
        EXPECT_EQ(1, _gDrvState.bDisconnected);
        EXPECT_EQ(kStep, Pc());
        EXPECT_EQ(0, std::memcmp(&before, &_gDrvState.RegRecord, sizeof before));
        g_OzmiInfo.StopTarget();  // the IDE disconnects
        EXPECT_EQ(0, PlacedBreakCount());
        m_Breaks.clear();
        m_Ide.pBpHead = nullptr;
        if (std::string(fault) == "quit")
            continue;
        // The board answers again: the next connect takes the break opcode out of code.
        Ctl("fault clear");
        EXPECT_EQ(BREAK_OPCODE, Dump("code", 0x1000, 1)[0]);
        ASSERT_EQ(0, DevOZ4710ICE.API_OZ4710_Init(0));
        EXPECT_EQ(1, RestoreJournaledBreaks());
        EXPECT_EQ(code, Dump("code", 0, kFlashSize));
    }
}

// Stop requests at random moments of runs, from the run's first step (placing its breaks, clearing
// the hardware break, resuming) to its polling: every run ends with the target halted where the IDE is
// told, nothing given up and no break opcode left; over a Unix socket and over TCP alike.
TEST_F(RunTest, StopRequestsAtRandomMomentsAlwaysHaltTheTarget)
{
    std::mt19937 random(24);  // the same moments at every run of the test
    for (SimLink link : {SimLink::Socket, SimLink::Tcp}) {
        SCOPED_TRACE(link == SimLink::Tcp ? "TCP" : "Unix socket");
        ConnectBoard("", link);
        AddBreak(0x1000);  // placed and taken out at every run, never reached
        for (int nRound = 0; nRound < 200; ++nRound) {
            SCOPED_TRACE(nRound);
            m_Ide.Clear();
            const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(random));
            std::atomic<DWORD> stop{99};
            std::thread ide([&] {
                while (!_gDrvState.bRunning)
                    std::this_thread::yield();
                std::this_thread::sleep_for(delay);
                stop = AG_GoStep(AG_GOSTEP_STOP, 0, nullptr);
            });
            HostAddress a{};
            EXPECT_EQ(0u, AG_GoStep(AG_GOSTEP_FOREVER, 0, &a));
            ide.join();
            EXPECT_EQ(1u, stop);
            EXPECT_EQ(0, CountLines(kChipDead));
            EXPECT_TRUE(platform::ui::Journal().empty()) << ::testing::PrintToString(platform::ui::Journal());
            const std::string status = Ctl("status");
            ASSERT_NE(std::string::npos, status.find("target=halted")) << status;
            EXPECT_NE(std::string::npos, status.find(platform::Format("pc=%04x", Pc()))) << status;
            EXPECT_EQ(0, PlacedBreakCount());
            if (HasFailure())
                break;
        }
        ExpectCodeUntouched();
        m_Breaks.clear();
        m_Ide.pBpHead = nullptr;
        DisconnectCentralObject();
    }
}

// The IDE disconnects on its second thread while a run polls: the run ends, and no break opcode stays.
TEST_F(RunTest, DisconnectDuringARunEndsIt)
{
    ConnectBoard();
    AddBreak(0x1000);
    m_Ide.Clear();
    std::thread ide([&] {
        while (!Polling())
            std::this_thread::yield();
        AG_Init(AG_EXECITEM | AG_UNINIT, nullptr);
    });
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_FOREVER));
    ide.join();
    EXPECT_EQ(0, _gDrvState.bRunning);
    EXPECT_EQ(0, PlacedBreakCount());
    const std::vector<WPARAM> posted = m_Ide.Posted();
    EXPECT_NE(0, std::count(posted.begin(), posted.end(), HOST_MSG_DISCONNECTED));
    ExpectCodeUntouched();
}

// A step that the board refuses at any of its exchanges ends the step series with its box and leaves
// the target where it was; a stop whose hardware break fails says so and gives up as for a target
// that does not halt.
TEST_F(RunTest, RefusedStepsAndStopsSayWhichExchangeFailed)
{
    const struct {
        const char* fault;
        const char* box;  // as the journal writes it, a line end as \n
        int nRunState;    // 4 halted with the hardware break; 0 without it, which the next step sets first
    } cases[] = {
        {"fault W3 fail times=1", "Step set hardware break failed!", 0},
        {"fault W10 fail times=1", "Step : write to IRAM 02~0F failed!\\n", 4},
        {"fault W10 fail after=1 times=1", "Step : write to IRAM 12~1f failed!\\n", 4},
        {"fault W4 fail times=1", "Step : set hardware break return failed!", 4},
        // A status the board keeps refusing: the step went, where to is not known.
        {"fault R1 fail times=5", "Step : read PC failed!", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ConnectBoard();
        nIceState = 3;  // the hardware break is set first
        // A byte of each register bank that the image has and the board does not (as where the monitor
        // pushed its return address), which the step writes first.
        std::vector<BYTE> buf;
        EXPECT_EQ(AG_OK, Read(kIdata | 0x05, buf, 1));
        _gDrvState.IramImage[0x05] = _gDrvState.IramImage[0x15] = 0x55;
        platform::ui::ClearJournal();
        Ctl(c.fault);
        EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, 3));
        Ctl("fault clear");
        EXPECT_EQ(0u, Pc());
        EXPECT_EQ(c.nRunState, nIceState);
        ASSERT_EQ(1u, platform::ui::Journal().size());
        EXPECT_EQ("box \"\" \"" + std::string(c.box) + "\" [ok] -> 1", platform::ui::Journal()[0]);
        // The next step steps.
        EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, 1));
        EXPECT_EQ(1u, platform::ui::Journal().size());
        EXPECT_NE(0u, Pc());
    }

    ConnectBoard();
    AddBreak(0x1000);
    platform::ui::ClearJournal();
    Ctl("fault W3 fail");
    EXPECT_EQ(1u, RunAndStop());
    Ctl("fault clear");
    EXPECT_EQ(std::vector<std::string>({"box \"\" \"Stop set hardware break failed!\" [ok] -> 1",
                                        "box \"\" \"" + std::string(kRunsOn) + "\" [ok] -> 1"}),
              platform::ui::Journal());
    EXPECT_EQ("The target does not answer the stop request. Please check the ICE board and the chip.",
              WindowLines().back());
    ExpectCodeUntouched();
}

TEST_F(RunTest, BoardFaultsLeaveNoBreakOpcodeInCode)
{
    const struct {
        const char* fault;
        bool bStops;  // the run starts and halts at the breakpoint
    } cases[] = {
        {"fault W8 fail after=1 times=1", false},  // the second breakpoint is refused
        {"fault W7 fail times=1", false},          // the hardware break cannot be cleared
        {"fault W8 fail after=2 times=1", true},   // taking the first one out fails once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ConnectBoard();
        AddBreak(kStep);
        AddBreak(0x1000);
        Ctl(c.fault);
        EXPECT_EQ(0u, GoStep(AG_GOSTEP_FOREVER));
        EXPECT_EQ(c.bStops ? kStep : 0u, Pc());
        g_OzmiInfo.StopTarget();  // the IDE disconnects
        ExpectCodeUntouched();
        EXPECT_EQ(0, PlacedBreakCount());
        m_Breaks.clear();
        m_Ide.pBpHead = nullptr;
    }
}

TEST_F(RunTest, ConditionalBreakpointsRunWithoutBreakOpcodes)
{
    ConnectBoard();
    AddBreak(kStep);
    AddBreak(0x180, 1, 1);
    EXPECT_EQ(1u, RunAndStop());
    EXPECT_EQ(1, CountLines("Application does not run in real time because of conditional breakpoint(s) !"));
    EXPECT_EQ(0u, Counters()["W8"]);
}

TEST_F(RunTest, SkippedPcReadReportsAHaltWithoutAskingTheBoard)
{
    ConnectBoard();
    g_OzmiInfo.m_bSkipReadPc = 1;
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, 2));
    EXPECT_EQ(0u, Counters()["R1"]);
    EXPECT_EQ(0u, Pc());  // the images were not refreshed
}

// The project switches that skip the SFR and XDATA refresh of a halt: no board read for them.
TEST_F(RunTest, SkippedSfrAndXdataReadsLeaveTheirImages)
{
    ConnectBoard();
    _gIcInfo.bHasXram = 1;
    std::vector<BYTE> buf;
    g_OzmiInfo.m_bSkipReadSfr = 1;
    g_OzmiInfo.m_bSkipReadXram = 1;
    ResetCounters();
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, 1));
    EXPECT_EQ(AG_OK, Read(0x01000010u, buf, 4));
    std::map<std::string, unsigned> counts = Counters();
    EXPECT_EQ(1u, counts["R1"]);
    // The register banks were not changed: the step neither writes nor reads them back.
    EXPECT_EQ(0u, counts["R2"] + counts["R7"] + counts["R5"]);

    g_OzmiInfo.m_bSkipReadSfr = 0;
    g_OzmiInfo.m_bSkipReadXram = 0;
    ResetCounters();
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_STEPS, 1));
    EXPECT_EQ(AG_OK, Read(0x01000010u, buf, 4));
    counts = Counters();
    EXPECT_EQ(1u, counts["R2"]);
    EXPECT_EQ(1u, counts["R5"]);
    EXPECT_NE(0u, counts["R7"]);
}

TEST_F(RunTest, PageRamChipTakesBreakpointsThroughItsPages)
{
    ConnectBoard("eraser_size = 0x200\n");
    _gIcInfo.SetRomType(1);
    _gIcInfo.ERASERSIZE = 0x200;
    std::string pattern;
    for (int i = 0; i < 0x200; ++i)
        pattern += " " + std::to_string(i % 10);
    Ctl("poke xdata 0" + pattern);
    const std::vector<BYTE> window = Dump("xdata", 0, 0x200);
    AddBreak(kStep, 2);
    EXPECT_EQ(0u, GoStep(AG_GOSTEP_FOREVER));
    EXPECT_EQ(kStep, Pc());
    EXPECT_EQ(1, ReadByte(kData | kCounter));
    EXPECT_NE(0u, Counters()["W19"]);
    ExpectCodeUntouched();
    // The XDATA window is as it was, but for the program's own variable `total` at 1-2.
    const std::vector<BYTE> after = Dump("xdata", 0, 0x200);
    EXPECT_EQ(std::vector<BYTE>(window.begin() + 3, window.end()), std::vector<BYTE>(after.begin() + 3, after.end()));
}

}  // namespace
}  // namespace targettest
