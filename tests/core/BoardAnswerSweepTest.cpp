// Every exchange of a debugging session and of a download-only session, failed one at a time with each
// kind of fault the board plays: a failed transfer, an error code, busy, and a command acknowledged but
// not carried out. Whatever the exchange, each command either did what it says (looked at on the board
// through its control channel) or failed where the IDE sees it; and no break opcode stays in code, no
// program byte changes and the chip's oscillator trim is never lost. The driver runs in this process,
// against one board that is set back between the cases, on project copies in memory where the system
// has a memory file system (the driver syncs the files it writes, at every case).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <sstream>

#include "HostFixture.h"
#include "SetupFixture.h"
#include "TestEnv.h"
#include "core/entry/EntryGuard.h"
#include "core/session/COzmiInfo.h"
#include "core/session/DriverState.h"
#include "ice/SimBoardProcess.h"
#include "ice/transport/IceLib.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/TempFolder.h"
#include "platform/ui/UiScript.h"

namespace setuptest {
namespace {

constexpr DWORD kBreak = 0x015C;
constexpr BYTE kTrim = 0x15;  // the chip's oscillator trim: the low five bits of configuration byte 0
constexpr DWORD kConfig = 0x4000;
constexpr DWORD kConfigWord = 0x3FFE;  // where the connect reads the chip's configuration
constexpr DWORD kMonitor = 0x3C00;     // the ICE monitor's section: the connect writes it
constexpr BYTE kWritten = 0x5A;        // the session's memory write, at DATA 0x30
constexpr BYTE kR3 = 0x77;             // the session's register write: R3, which the steps leave alone
constexpr DWORD kPasses = 3;           // the breakpoint stops the run at its third pass
constexpr BYTE kCounter = 0x08;        // DATA: the program's count of passes before the breakpoint's
constexpr DWORD kXdataAt = 0x40;       // the session's XDATA write

const char* const kKinds[] = {"fail", "error 3", "busy", "nohalt"};
// The kinds that change an answer's timing or data rather than refuse it: an answer late within its
// time-out, none at all (the link is lost at a time-out cut short here), a version query without its
// echo, and the first byte of the incoming data inverted.
const char* const kOtherKinds[] = {"delay 20", "drop", "noecho", "corrupt"};
// A loss it cuts short where the machine is slow only tells of one more failure, which the sweep
// accepts as any other told one.
constexpr DWORD kDropTimeoutMs = 100;

struct BoardRegisters {
    unsigned pc = 0, a = 0, dptr0 = 0, r[8] = {};
    bool bOnBreak = false;  // halted by a break opcode: the board's PC is past it
};

// One command's outcome: its result, and whether the IDE's user was told of a failure meanwhile.
struct Outcome {
    bool bOk = false;
    bool bTold = false;
};

class SweepTest : public SetupTest {
protected:
    void SetUp() override
    {
        const char* pszTmp = std::getenv("TMPDIR");
        const std::string saved = pszTmp ? pszTmp : "";
        if (std::filesystem::is_directory("/dev/shm"))
            ::setenv("TMPDIR", "/dev/shm", 1);
        m_Memory.emplace("hxsweep");
        if (pszTmp)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        SetupTest::SetUp();
        std::filesystem::create_directories(m_strRun + "/state");  // the journals' state folder
        m_Board.emplace(std::vector<std::string>{ShippedProfile("OZ51F20") + "\nsteps_per_poll = 50\n"});
        ASSERT_TRUE(m_Board->Ready());
        ::setenv("HALVORIN_BOARDS", m_Board->BoardList().c_str(), 1);
    }
    void TearDown() override
    {
        IceLibSetTimeout(ICELIB_TIMEOUT_MS);
        ::unsetenv("HALVORIN_BOARDS");
        SetupTest::TearDown();
    }

    std::string WorkFolder() const override { return m_Memory ? m_Memory->Path() : SetupTest::WorkFolder(); }

    std::string Ctl(const std::string& command)
    {
        bool bOk = false;
        const std::string answer = m_Board->Ctl(0, command, &bOk);
        EXPECT_TRUE(bOk) << command;
        return answer;
    }
    std::string Dump(const char* space, DWORD addr, DWORD len)
    {
        return Ctl(platform::Format("dump %s 0x%X %u", space, static_cast<unsigned>(addr), static_cast<unsigned>(len)));
    }
    unsigned StatusValue(const std::string& key)
    {
        std::istringstream lines(Ctl("status"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(key + "=", 0) == 0)
                return static_cast<unsigned>(std::strtoul(line.c_str() + key.size() + 1, nullptr, 16));
        ADD_FAILURE() << "no " << key << " in the board's status";
        return 0;
    }
    // Instructions the board's target has executed since it was powered up.
    unsigned long Instructions()
    {
        std::istringstream lines(Ctl("status"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("instructions=", 0) == 0)
                return std::strtoul(line.c_str() + 13, nullptr, 10);
        ADD_FAILURE() << "no instruction count in the board's status";
        return 0;
    }
    BoardRegisters Registers()
    {
        BoardRegisters regs;
        std::istringstream words(Ctl("regs"));
        for (std::string word; words >> word;) {
            const auto eq = word.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = word.substr(0, eq);
            const unsigned value = static_cast<unsigned>(std::strtoul(word.c_str() + eq + 1, nullptr, 16));
            if (key == "pc")
                regs.pc = value;
            else if (key == "a")
                regs.a = value;
            else if (key == "dptr0")
                regs.dptr0 = value;
            else if (key.size() == 2 && key[0] == 'r' && key[1] >= '0' && key[1] <= '7')
                regs.r[key[1] - '0'] = value;
        }
        regs.bOnBreak = (StatusValue("ctrl") & 0x40) != 0;
        return regs;
    }

    // The board as a chip holding the sample program, with the chip's configuration and trim, no fault
    // and no break opcode anywhere; the driver set up for the sample project once, as an IDE that
    // debugs again and again, with the project's option file as the set-up found it.
    void FreshCase()
    {
        Ctl("fault clear");
        Ctl("replug normal");
        Ctl("load " + Project("Objects/demo.hex"));
        Ctl(platform::Format("poke code 0x%X %02X 03", static_cast<unsigned>(kConfigWord), kTrim));
        Ctl(platform::Format("poke code 0x%X %02X 03", static_cast<unsigned>(kConfig), kTrim));
        Ctl("poke iram 0x30 00");
        m_strCode = Dump("code", 0, kMonitor);
        if (!m_bSetUp) {
            ASSERT_EQ(0, g_OzmiInfo.InitSession());
            m_options = std::filesystem::exists(OptionFile()) ? std::optional(ReadText(OptionFile())) : std::nullopt;
            m_bSetUp = true;
        } else if (m_options) {
            WriteText(OptionFile(), *m_options);
        } else {
            std::filesystem::remove(OptionFile());
        }
        std::filesystem::remove(OptionFile() + ".bak");
        m_Ide.emplace();
    }

    // The number of vendor commands of a session without faults.
    int ExchangesOf(const std::function<void()>& session)
    {
        FreshCase();
        Ctl("counters reset");
        session();
        std::istringstream lines(Ctl("counters"));
        int nTotal = 0, nInquiries = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("total=", 0) == 0)
                nTotal = std::atoi(line.c_str() + 6);
            if (line.rfind("INQ=", 0) == 0)
                nInquiries = std::atoi(line.c_str() + 4);
        }
        m_Ide.reset();
        return nTotal - nInquiries;  // the fault rules of "*" pass inquiries by
    }

    // Runs one command: its outcome, with the boxes shown and the session-end lines printed meanwhile.
    Outcome Run(const std::function<bool()>& command)
    {
        const std::size_t nBoxes = platform::ui::Journal().size();
        const std::size_t nTexts = m_Ide->Texts().size();
        Outcome o;
        o.bOk = command();
        o.bTold = platform::ui::Journal().size() > nBoxes;
        const std::vector<std::string> texts = m_Ide->Texts();
        for (std::size_t i = nTexts; i < texts.size(); ++i)
            o.bTold = o.bTold || texts[i].find("connect again") != std::string::npos ||
                texts[i].find("Connect again") != std::string::npos;
        return o;
    }

    // A command the IDE learns nothing of but a message (a run, a step) that did not tell of a failure
    // must have done what it says.
    void ExpectHaltShown(const Outcome& o, const char* what, std::optional<DWORD> dwAt)
    {
        if (o.bTold)
            return;
        ASSERT_EQ("halted", HaltedWord()) << what;
        const BoardRegisters regs = Registers();
        const unsigned pc = m_Ide->dwPC & 0xFFFF;
        EXPECT_EQ(regs.bOnBreak ? regs.pc - 1 : regs.pc, pc) << what;
        if (dwAt) {
            EXPECT_EQ(*dwAt, pc) << what;
        }
    }
    // A set ICE type the board acknowledges without storing it is what nothing it answers tells (the
    // protocol has no read of it); a refused one fails its flow.
    bool IceTypeSeen() const { return m_strKind != "nohalt"; }
    // One line of the board's status, its key taken off.
    std::string StatusText(const std::string& key)
    {
        std::istringstream lines(Ctl("status"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        return "";
    }
    // What the board took with its last set ICE type: ROM type, power-on wait, flags, byte-write delay.
    std::string IceType() { return StatusText("icetype"); }
    std::string HaltedWord() { return StatusText("target"); }

    // The IDE's view of the registers against the board's.
    void ExpectRegistersShown(const Outcome& o, const DWORD* pShown)
    {
        if (!o.bOk)
            return;
        const BoardRegisters regs = Registers();
        EXPECT_EQ(regs.bOnBreak ? regs.pc - 1 : regs.pc, pShown[10] & 0xFFFF) << "PC";
        EXPECT_EQ(regs.a, pShown[8]) << "A";
        EXPECT_EQ(regs.dptr0, pShown[9]) << "DPTR";
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(regs.r[i], pShown[i]) << "R" << i;
    }

    // What the connect writes into code: the debug vector, the monitor's section and the configuration.
    std::string ConnectWrites()
    {
        return Dump("code", 0x7B, 8) + Dump("code", kMonitor, 0x200) + Dump("code", kConfig, 2);
    }

    // What holds whatever failed: the program's bytes, the configuration word and the trim. (XDATA is the
    // program's: it writes there as it runs.)
    void ExpectChipIntact()
    {
        const std::string code = Dump("code", 0, kMonitor);
        ASSERT_EQ(m_strCode.size(), code.size());
        for (DWORD a = 0; a < kMonitor; ++a) {
            if (a >= 0x7B && a <= 0x82)
                continue;  // the debug vector, which the connect writes
            if (code[a] != m_strCode[a]) {
                ADD_FAILURE() << platform::Format("code byte %04X: %02X, was %02X", static_cast<unsigned>(a),
                                                  static_cast<BYTE>(code[a]), static_cast<BYTE>(m_strCode[a]));
                break;
            }
        }
        EXPECT_EQ(platform::Format("%c\x03", kTrim), Dump("code", kConfigWord, 2));
        EXPECT_EQ(kTrim, static_cast<BYTE>(Dump("code", kConfig, 1)[0]) & 0x1F) << "the trim";
    }

    // connect, breakpoint, run, registers, steps, memory writes, disconnect.
    void DebugSession(bool bCheck)
    {
        m_Ide->HandOver();
        HostBreakpoint bp{};
        bp.dwFlags = HOST_BP_ENABLED;
        bp.dwAddress = 0xFF000000u | kBreak;
        bp.dwPassCount = kPasses;
        const Outcome connect = Run([] { return AG_Init(AG_INITFEATURES, nullptr) == 0; });
        if (!bCheck) {
            m_strConnected = ConnectWrites();
            m_strIceType = IceType();
        } else if (connect.bOk) {
            EXPECT_EQ(m_strConnected, ConnectWrites()) << "the debug vector, the monitor and the configuration";
            if (IceTypeSeen())
                EXPECT_EQ(m_strIceType, IceType()) << "the ICE type, its power-on wait and byte-write delay";
        } else {
            EXPECT_TRUE(connect.bTold) << "connect";
        }
        m_Ide->pBpHead = &bp;
        DWORD dwAdr = bp.dwAddress;
        Run([&] { return AG_BreakFunc(1, 0, &dwAdr, &bp) != nullptr; });

        HostAddress a{};
        const Outcome go = Run([&] { return AG_GoStep(AG_GOSTEP_FOREVER, 0, &a) == 0; });
        if (bCheck && connect.bOk) {
            ExpectHaltShown(go, "go", go.bTold ? std::nullopt : std::optional<DWORD>(kBreak));
            if (!go.bTold) {
                EXPECT_EQ(kPasses - 1, static_cast<BYTE>(Dump("iram", kCounter, 1)[0])) << "the breakpoint's pass";
            }
        }

        DWORD shown[11] = {};
        const Outcome regs = Run([&] {
            DWORD nResult = 0;
            for (DWORD n = 0; n < 8; ++n)
                nResult |= AG_RegAcc(AG_READ, n, &shown[n]);
            nResult |= AG_RegAcc(AG_READ, AG_REG_ACC, &shown[8]);
            nResult |= AG_RegAcc(AG_READ, AG_REG_DPTR, &shown[9]);
            nResult |= AG_RegAcc(AG_READ, AG_REG_PC, &shown[10]);
            return nResult == AG_OK;
        });
        if (bCheck && regs.bOk)
            ExpectRegistersShown(regs, shown);

        // An edit of a register reaches the target with the next step.
        DWORD dwR3 = kR3;
        const Outcome edit = Run([&] { return AG_RegAcc(AG_WRITE, 3, &dwR3) == AG_OK; });
        const unsigned long nBefore = bCheck ? Instructions() : 0;
        const Outcome step = Run([&] { return AG_GoStep(AG_GOSTEP_STEPS, 3, &a) == 0; });
        if (bCheck && connect.bOk) {
            ExpectHaltShown(step, "step", std::nullopt);
            if (!step.bTold) {
                EXPECT_EQ(3u, Instructions() - nBefore) << "three steps";
            }
            if (!step.bTold && edit.bOk) {
                EXPECT_EQ(kR3, Registers().r[3]) << "the edited register";
            }
        }

        BYTE byValue = kWritten;
        HostAddress w{};
        w.Adr = 0xF0000030u;
        const Outcome write = Run([&] { return AG_MemAcc(AG_WRITE, &byValue, &w, 1) == AG_OK; });
        if (bCheck && write.bOk) {
            EXPECT_EQ(kWritten, static_cast<BYTE>(Dump("iram", 0x30, 1)[0])) << "the memory write";
        }
        BYTE abXdata[2] = {0x33, 0x44};
        HostAddress x{};
        x.Adr = 0x01000000u | kXdataAt;
        const Outcome xwrite = Run([&] { return AG_MemAcc(AG_WRITE, abXdata, &x, 2) == AG_OK; });
        if (bCheck && xwrite.bOk) {
            EXPECT_EQ("\x33\x44", Dump("xdata", kXdataAt, 2)) << "the XDATA write";
        }

        Run([] { return AG_Init(AG_EXECITEM | AG_UNINIT, nullptr) == 0; });
        m_Ide->pBpHead = nullptr;
    }

    // The IDE that only downloads: its window and callbacks, connect, erase and program.
    void DownloadSession(bool bCheck, std::string* pConfigAfter = nullptr)
    {
        m_Ide->HandOverForDownload();
        const Outcome connect = Run([] { return AG_Init(AG_INITFEATURES, nullptr) == 0; });
        if (!bCheck)
            m_strIceTypeDownload = IceType();
        else if (connect.bOk && IceTypeSeen())
            EXPECT_EQ(m_strIceTypeDownload, IceType()) << "the ICE type, its power-on wait and byte-write delay";
        else
            EXPECT_TRUE(connect.bTold) << "connect";
        const Outcome erase = Run([] { return AG_Init(AG_INITITEM | AG_ITEM_FLASHERASE, nullptr) == 0; });
        const std::size_t nTexts = m_Ide->Texts().size();
        const Outcome load = Run([] { return AG_Init(AG_INITITEM | AG_ITEM_FLASHLOAD, nullptr) == 0; });
        // A load whose flash was written and verified fails when the board does not restart the chip on it.
        bool bOnlyResetFailed = false;
        const std::vector<std::string> texts = m_Ide->Texts();
        for (std::size_t i = nTexts; i < texts.size(); ++i)
            bOnlyResetFailed = bOnlyResetFailed || texts[i].find("did not reset the chip") != std::string::npos;
        if (pConfigAfter)
            *pConfigAfter = Dump("code", kConfig, 2);
        if (bCheck && connect.bOk && erase.bOk && load.bOk) {
            EXPECT_EQ(m_strConfigAfter, Dump("code", kConfig, 2)) << "the configuration the download writes";
        }
        // A download that did not complete leaves the board's journal, which the next one that completes
        // removes.
        if (bCheck && connect.bOk) {
            EXPECT_EQ(!(erase.bOk && load.bOk) && !bOnlyResetFailed, DownloadJournalKept()) << "the download journal";
            if (bOnlyResetFailed) {
                EXPECT_FALSE(load.bOk) << "a load that did not restart the chip";
            }
        }
    }

    // A board's download journal is in the user's state folder.
    bool DownloadJournalKept() const
    {
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(m_strRun + "/state/halvorin", ec))
            if (f.path().filename().string().rfind("download-", 0) == 0)
                return true;
        return false;
    }

    // Each exchange of the session failed once with each kind of fault.
    void Sweep(const std::function<void(bool)>& session, const char* name, std::span<const char* const> kinds = kKinds)
    {
        const int nExchanges = ExchangesOf([&] { session(false); });
        ASSERT_GT(nExchanges, 10);
        RecordProperty(std::string(name) + " exchanges", nExchanges);
        for (const char* kind : kinds) {
            const bool bDrop = std::string(kind) == "drop";
            for (int i = 0; i < nExchanges; ++i) {
                SCOPED_TRACE(platform::Format("%s, fault * %s after=%d times=1", name, kind, i));
                FreshCase();
                m_strKind = kind;
                Ctl(platform::Format("fault * %s after=%d times=1", kind, i));
                IceLibSetTimeout(bDrop ? kDropTimeoutMs : ICELIB_TIMEOUT_MS);
                session(true);
                IceLibSetTimeout(ICELIB_TIMEOUT_MS);
                Ctl("fault clear");
                // A board that stopped answering keeps the break opcodes it could not give back: the next
                // connect puts the program's bytes back.
                if (bDrop) {
                    m_Ide.emplace();
                    m_Ide->HandOver();
                    EXPECT_TRUE(Run([] { return AG_Init(AG_INITFEATURES, nullptr) == 0; }).bOk) << "the next connect";
                    Run([] { return AG_Init(AG_EXECITEM | AG_UNINIT, nullptr) == 0; });
                }
                ExpectChipIntact();
                m_Ide.reset();
                if (HasFailure())
                    return;
            }
        }
    }

    std::optional<platform::ScopedTempFolder> m_Memory;
    platform::FakeClock m_Clock;
    platform::ScopedClock m_UseClock{m_Clock};
    std::optional<CSimBoards> m_Board;
    std::optional<hosttest::TestIde> m_Ide;
    std::string m_strCode;
    std::string m_strConfigAfter;
    std::string m_strConnected;            // what a connect without faults writes
    std::string m_strIceType;              // the ICE type a connect without faults leaves
    std::string m_strIceTypeDownload;      // the same of a connect for a download
    std::string m_strKind;                 // the fault kind of the case
    std::optional<std::string> m_options;  // the project's option file after the set-up, when there was one
    bool m_bSetUp = false;
};

// The connect's third set ICE type carries the power-on wait and the byte-write delay of the ID read: a
// board that refuses it keeps its old ones, and the connect fails where the IDE sees it.
TEST_F(SweepTest, ConnectFailsWhenTheBoardRefusesTheIceTypeOfTheIdRead)
{
    for (const char* kind : kKinds) {
        if (std::string(kind) == "nohalt")
            continue;  // acknowledged and not stored: nothing the board answers tells it
        SCOPED_TRACE(kind);
        FreshCase();
        m_Ide->HandOver();
        Ctl(platform::Format("fault W15 %s after=2 times=1", kind));
        const Outcome connect = Run([] { return AG_Init(AG_INITFEATURES, nullptr) == 0; });
        EXPECT_EQ("", Ctl("fault list")) << "the third set ICE type was sent";
        Ctl("fault clear");
        EXPECT_FALSE(connect.bOk);
        EXPECT_TRUE(connect.bTold);
        Run([] { return AG_Init(AG_EXECITEM | AG_UNINIT, nullptr) == 0; });
        ExpectChipIntact();
        m_Ide.reset();
    }
}

TEST_F(SweepTest, EveryExchangeOfADebuggingSessionFailedOnceWithEachKind)
{
    Sweep([this](bool bCheck) { DebugSession(bCheck); }, "debugging");
}

TEST_F(SweepTest, EveryExchangeOfADownloadFailedOnceWithEachKind)
{
    FreshCase();
    DownloadSession(false, &m_strConfigAfter);
    ExpectChipIntact();
    m_Ide.reset();
    Sweep([this](bool bCheck) { DownloadSession(bCheck); }, "download only");
}

TEST_F(SweepTest, EveryExchangeOfADebuggingSessionMetOnceWithEachOtherKind)
{
    Sweep([this](bool bCheck) { DebugSession(bCheck); }, "debugging", kOtherKinds);
}

TEST_F(SweepTest, EveryExchangeOfADownloadMetOnceWithEachOtherKind)
{
    FreshCase();
    DownloadSession(false, &m_strConfigAfter);
    ExpectChipIntact();
    m_Ide.reset();
    Sweep([this](bool bCheck) { DownloadSession(bCheck); }, "download only", kOtherKinds);
}

}  // namespace
}  // namespace setuptest
