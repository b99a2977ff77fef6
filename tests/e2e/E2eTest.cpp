// End to end: hxhost plays the IDE against the driver library and the simulated board, with the sample
// project (its sdcc-built program) as the IDE's project. The registers and PCs the IDE sees are checked
// against s51 running the same program; after every session the board's code memory holds the program
// exactly, so no break opcode stayed behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "E2eSession.h"
#include "RunTool.h"
#include "ice/SimBoardProcess.h"
#include "platform/TempFolder.h"
#include "sim/board/HexFile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::After;
using e2e::Contains;
using e2e::Lines;

const std::string kProject = HX_SOURCE_DIR "/testdata/project";
const std::string kHex = kProject + "/Objects/demo.hex";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line in one of hxhost's own forms (its --help lists them); anything else on its standard output came
// from somewhere else, such as the driver.
bool IsHostLine(const std::string& line)
{
    static const std::regex form(
        "(enum|cap|init|connect|disconnect|reset|features|mem|write|regs|bp|go|step|stop-after|download)( .*)? = .*|"
        "(error|out|progress|pc|post|stop|serial|message|callback|dialog|control|beep|signal|hint): .*|"
        "box: \".*\" \".*\" -> \\w+|"
        "[cxdis]:[0-9A-F]{4}:( [0-9A-F]{2})+");
    return std::regex_match(line, form);
}

void ExpectHostLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        EXPECT_TRUE(IsHostLine(line)) << "not a line of hxhost's: " << line;
}

// s51 on the sample program (internal RAM zeroed, as the board has it): what it prints.
std::vector<std::string> S51Run(const std::string& folder, const std::string& commands)
{
    EXPECT_TRUE(testtool::NeedTool("s51"));
    const std::string script = folder + "/s51.cmd";
    std::ofstream(script) << "fill iram 0 0xff 0\n" << commands << "quit\n";
    // s51 takes its commands on its console, standard input ("-c -"); a file named there would be its
    // console too, and written to.
    FILE* p = ::popen(("cat '" + script + "' | s51 -t 8052 -b -q -c - '" + kHex + "' 2>&1").c_str(), "r");
    std::string text;
    char buf[4096];
    for (std::size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        text.append(buf, n);
    if (p)
        ::pclose(p);
    return Lines(text);
}

// Each "dump xram ADDR 2" of an s51 run as hxhost's "mem x:ADDR 2" prints it.
std::vector<std::string> S51XdataWords(const std::vector<std::string>& lines)
{
    static const std::regex dump("^0x([0-9a-f]{4}) +([0-9a-f]{2}) ([0-9a-f]{2}) ");
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_search(line, m, dump))
            continue;
        std::string hex = m.str(1) + ": " + m.str(2) + " " + m.str(3);
        std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::toupper(c); });
        out.push_back("x:" + hex);
    }
    return out;
}

// s51 on the sample program: each halt's registers in the form of hxhost's "regs".
std::vector<std::string> S51Halts(const std::string& folder, const std::string& commands)
{
    return e2e::S51Halts(S51Run(folder, commands));
}

class E2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(kProject, Project(), fs::copy_options::recursive);
        fs::create_directories(m_Work.Path() + "/tmp");
        fs::create_directories(StateHome());
        UseBoard(SimLink::Socket);
        std::string error;
        ASSERT_TRUE(sim::ReadHexFile(kHex, 0x10000, m_Program, error)) << error;
    }

    std::string Project() const { return m_Work.Path() + "/demo"; }

    std::string BoardProfile() const { return ShippedProfile(m_strChip) + "\nsteps_per_poll = 50\n"; }

    // A fresh board of the project's chip, reached over `link`.
    void UseBoard(SimLink link)
    {
        m_pBoards = std::make_unique<CSimBoards>(std::vector<std::string>{BoardProfile()}, link);
        ASSERT_TRUE(m_pBoards->Ready());
    }

    // The project is for `chip`, on a fresh board of that chip; the project's options start anew.
    void UseChip(const std::string& chip)
    {
        m_strChip = chip;
        fs::remove(Project() + "/Objects/demo_.ozd");
        fs::remove(Project() + "/Objects/demo_.ozd.bak");
        UseBoard(SimLink::Socket);
    }

    void LoadProgram() { Ctl("load " + kHex); }

    std::string Ctl(const std::string& command)
    {
        bool bOk = false;
        const std::string answer = m_pBoards->Ctl(0, command, &bOk);
        EXPECT_TRUE(bOk) << command;
        return answer;
    }

    // hxhost with the commands, started; its standard output goes to hxhost.out.
    pid_t StartHost(const std::string& commands, const std::vector<std::string>& extraEnv = {},
                    const std::vector<std::string>& extraArgs = {})
    {
        const std::string out = m_Work.Path() + "/hxhost.out";
        const std::string err = m_Work.Path() + "/hxhost.err";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_STATE_HOME=", 15) != 0)
                env.emplace_back(*e);
        env.push_back("HALVORIN_BOARDS=" + m_pBoards->BoardList());
        env.push_back("TMPDIR=" + m_Work.Path() + "/tmp");
        env.push_back("XDG_STATE_HOME=" + StateHome());
        env.push_back("HALVORIN_LANGID=1033");
        env.push_back("HALVORIN_UI_LOG=" + m_Work.Path() + "/ui.log");
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<std::string> args = {m_strHostProgram, "--driver", HX_DRIVER_DIR "/Halvorin.so", "--project",
                                         Project()};
        if (m_bChipArgument)
            args.insert(args.end(), {"--chip", m_strChip});
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        args.insert(args.end(), {"-e", commands});
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        EXPECT_EQ(0, rc);
        return pid;
    }

    // Waits for hxhost to end with `expectedStatus`; its standard output in lines.
    std::vector<std::string> WaitHost(pid_t pid, int expectedStatus)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string out = ReadFile(m_Work.Path() + "/hxhost.out");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == expectedStatus)
            << "hxhost ended with " << status << "\n"
            << out << ReadFile(m_Work.Path() + "/hxhost.err");
        return Lines(out);
    }

    // hxhost with the commands; its standard output in lines.
    std::vector<std::string> Host(const std::string& commands, int expectedStatus = 0,
                                  const std::vector<std::string>& extraEnv = {},
                                  const std::vector<std::string>& extraArgs = {})
    {
        return WaitHost(StartHost(commands, extraEnv, extraArgs), expectedStatus);
    }

    std::string StateHome() const { return m_Work.Path() + "/state"; }

    // hxhost killed (SIGKILL) once `reached` says so, asked every 10 ms for ten seconds at most (a guard
    // against a hang, not a time limit); whether it did.
    bool KillHostWhen(pid_t pid, const std::function<bool()>& reached)
    {
        bool bReached = false;
        for (int i = 0; i < 1000 && !bReached; ++i) {
            bReached = reached();
            if (!bReached)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        return bReached;
    }

    // Whether the board's target runs, waited for (a guard against a hang, not a time limit).
    bool WaitTargetRunning()
    {
        for (int i = 0; i < 6000; ++i) {
            if (Ctl("status").find("target=running") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The board's code holds the program byte for byte (the monitor's section lies outside it).
    void ExpectProgramInCode()
    {
        for (const sim::HexRecord& rec : m_Program) {
            const std::string dump =
                Ctl("dump code " + std::to_string(rec.address) + " " + std::to_string(rec.data.size()));
            ASSERT_EQ(std::string(rec.data.begin(), rec.data.end()), dump) << "record at 0x" << std::hex << rec.address;
        }
    }

    platform::ScopedTempFolder m_Work{"hxe2e"};
    std::string m_strChip = "OZ51F20";
    std::string m_strHostProgram = HX_BIN_DIR "/hxhost";
    bool m_bChipArgument = true;  // else the project file's <Device> names the chip
    std::unique_ptr<CSimBoards> m_pBoards;
    std::vector<sim::HexRecord> m_Program;
};

// hxhost --help explains each step a UI script may take (the forms platform/ui/UiScript.h gives them),
// each on a line of its own.
TEST(HxhostHelp, ListsEveryStepOfTheUiScript)
{
    FILE* p = ::popen(HX_BIN_DIR "/hxhost --help", "r");
    ASSERT_NE(nullptr, p);
    std::string help;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        help.append(buf, n);
    EXPECT_EQ(0, ::pclose(p));
    // A line of its own: the step's form after the indent, then its explanation after blanks.
    std::vector<std::string> forms;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find_first_not_of(' ');
        const std::size_t gap = line.find("  ", at);
        if (at != std::string::npos && at > 0 && gap != std::string::npos)
            forms.push_back(line.substr(at, gap - at));
    }
    for (const char* step : {"click ID", "select ID INDEX", "dblclick ID ROW SUB", "type ID TEXT", "focus ID",
                             "activate [ID]", "ok | cancel", "close", "wait MS", "paint", "move X Y", "box ANSWER"})
        EXPECT_TRUE(Contains(forms, step)) << step;
}

// After a download the target is ready to debug in the same connection, halted at its reset: the IDE
// may connect and reset again first, or run and step at once. A board on TCP loopback, as the Windows
// build reaches it, serves the same session, and so does each chip of the family on its own board,
// named by --chip over the project file's <Device> (OZ51F20), or by the project file alone.
TEST_F(E2eTest, DownloadThenDebugAsTheIdeDoes)
{
    const std::vector<std::string> halts = S51Halts(m_Work.Path(), e2e::kS51Debug);
    const struct {
        const char* before;
        SimLink link;
        const char* chip;
        bool bChipArgument;
    } cases[] = {{"connect; download; connect; reset", SimLink::Socket, "OZ51F20", true},
                 {"connect; download", SimLink::Socket, "OZ51F20", true},
                 {"connect; download; connect; reset", SimLink::Tcp, "OZ51F20", true},
                 {"connect; download; connect; reset", SimLink::Socket, "OZ51F40", true},
                 {"connect; download; connect; reset", SimLink::Socket, "OZ51F60", true},
                 {"connect; download; connect; reset", SimLink::Socket, "OZ51F40", false}};
    for (const auto& [before, link, chip, bChipArgument] : cases) {
        SCOPED_TRACE(std::string(chip) + ": " + before + (link == SimLink::Tcp ? " over TCP" : "") +
                     (bChipArgument ? "" : " named by the project file"));
        if (chip != m_strChip)
            UseChip(chip);
        if (link == SimLink::Tcp)
            UseBoard(link);
        m_bChipArgument = bChipArgument;
        if (!bChipArgument) {
            std::string project = ReadFile(Project() + "/demo.hxproj");
            const std::string device = "<Device>OZ51F20</Device>";
            ASSERT_NE(std::string::npos, project.find(device));
            project.replace(project.find(device), device.size(), std::string("<Device>") + chip + "</Device>");
            std::ofstream(Project() + "/demo.hxproj", std::ios::binary) << project;
        }
        const std::vector<std::string> out = Host(std::string("enum; ") + before + "; " + e2e::kDebugSession);
        EXPECT_TRUE(Contains(out, "download = 0 0"));
        e2e::ExpectDebugSession(out, halts);
        ExpectProgramInCode();
    }
}

// Downloads again in the same connection, right after one, after a reset and at a breakpoint's halt:
// each one programs and verifies, and the debugging after the last one runs the program from its reset.
TEST_F(E2eTest, DownloadAgainInTheSameConnection)
{
    const std::vector<std::string> halts = S51Halts(m_Work.Path(), e2e::kS51Debug);
    const std::vector<std::string> out =
        Host(std::string("enum; connect; download; download; reset; download; bp add 0x15C 2; go; bp del 0x15C; "
                         "download; ") +
             e2e::kDebugSession);
    EXPECT_EQ(4, std::count(out.begin(), out.end(), "download = 0 0")) << ::testing::PrintToString(out);
    e2e::ExpectDebugSession(out, halts);
    ExpectProgramInCode();
}

// A download without a connection is refused with the reason, and nothing says it programmed: after a
// connect that failed, after the IDE's disconnect, and after a download-only download, which ends its
// connection.
TEST_F(E2eTest, DownloadWithoutAConnectionIsRefusedWithItsReason)
{
    const std::string notConnected = "out: The target is not connected, so nothing was downloaded. Connect again.";
    const struct {
        const char* what;
        const char* board;  // a control command before the session, or none
        const char* script;
        const char* reason;
        int nDownloads;  // the ones that succeed
    } cases[] = {
        {"failed connect", "poke nvr 0 7A 10 55", "enum; connect; init 0x0313; init 0x0314",
         "out: The target is not connected: the last connect did not succeed. Connect again.", 0},
        {"disconnected", nullptr, "enum; connect; disconnect; init 0x0313; init 0x0314", notConnected.c_str(), 0},
        {"download-only", nullptr,
         "enum; init 0x030A; init 0x030B; init 0x030F; init 0x0311; init 0x0312; init 0x0100; download; download",
         notConnected.c_str(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.board)
            Ctl(c.board);
        const std::vector<std::string> out = Host(c.script, 1);
        Ctl("poke nvr 0 7A 10 20");
        EXPECT_TRUE(Contains(out, c.reason)) << ::testing::PrintToString(out);
        const auto programmed = std::count_if(out.begin(), out.end(), [](const std::string& line) {
            return line.rfind("out: Flash Write Done:", 0) == 0;
        });
        EXPECT_EQ(c.nDownloads, programmed);
        EXPECT_EQ(c.nDownloads, std::count(out.begin(), out.end(), "download = 0 0"));
        EXPECT_EQ(0, std::count(out.begin(), out.end(), "init 0x0313 = 0"));
        EXPECT_EQ(0, std::count(out.begin(), out.end(), "init 0x0314 = 0"));
    }
}

// The program's 16-bit total in XDATA (0x0001), read and written while the target is halted at step():
// the driver's reads and the program's own sums agree with s51's, and a value written from the IDE is
// the one the program goes on adding to.
TEST_F(E2eTest, XdataOfAHaltedTargetReadAndWritten)
{
    LoadProgram();
    const std::vector<std::string> out =
        Host("enum; connect; reset; bp add 0x15C 3; go; mem x:0x0001 2; write x:0x0001 0x64 0x00; mem x:0x0001 2; "
             "bp del 0x15C; bp add 0x15C 3; go; mem x:0x0001 2; disconnect");
    const std::vector<std::string> words = S51XdataWords(
        S51Run(m_Work.Path(),
               "break 0x15c 3\nrun\ndump xram 1 2\nset mem xram 1 0x64 0\nrun\ndump xram 1 2\n"));  // set echoes
    ASSERT_EQ(3u, words.size());
    EXPECT_EQ("x:0001: 04 00", words[0]);  // 3 + 1, the first two table entries
    std::vector<std::string> seen;
    for (const std::string& line : out)
        if (line.rfind("x:", 0) == 0)
            seen.push_back(line);
    EXPECT_EQ(words, seen);
    EXPECT_TRUE(Contains(out, "write x:0x0001 0x64 0x00 = 0"));
    EXPECT_EQ(std::string("\x6E\x00", 2), Ctl("dump xdata 1 2"));  // 100 + 4 + 1 + 5 on the board itself
    ExpectProgramInCode();
}

// A read the driver refuses names the address as the command wrote it, what the result means, and the
// chip's ranges it lies outside: the OZ51F20's XDATA window, its LCD RAM and its extra block, its flash.
TEST_F(E2eTest, AFailedReadNamesItsAddressAndWhyTheDriverRefusedIt)
{
    LoadProgram();
    const std::vector<std::string> out =
        Host("enum; connect; reset; mem x:0x00FF 1; mem x:0x0100 1; mem x:0x00F0 0x20; mem x:0x0410 0x20; "
             "mem c:0x4000 1; mem c:0x3FFE 4; mem x:0x8000 1; disconnect",
             1);
    const std::string xdata =
        "outside the OZ51F20's XDATA 0x0000-0x00FF, LCD RAM 0x0400-0x041F, XDATA 0x8000-0x80FF (failed)";
    for (const std::string& line :
         {"mem x:0x0100 1 = 2 (read failed) at x:0x0100, " + xdata,
          "mem x:0x00F0 0x20 = 2 (read failed) at x:0x0100, " + xdata,
          "mem x:0x0410 0x20 = 2 (read failed) at x:0x0420, " + xdata,
          std::string("mem c:0x4000 1 = 2 (read failed) at c:0x4000, past the OZ51F20's flash, 0x0000-0x3FFF (failed)"),
          std::string("mem c:0x3FFE 4 = 2 (read failed) at c:0x4000, past the OZ51F20's flash, 0x0000-0x3FFF (failed)"),
          std::string("mem x:0x00FF 1 = 0"), std::string("mem x:0x8000 1 = 0")})
        EXPECT_TRUE(Contains(out, line)) << line << "\n" << ::testing::PrintToString(out);
}

// The IDE may run the target straight after the connect, before any reset: the run starts at 0 and
// reaches the breakpoint as after a reset.
TEST_F(E2eTest, RunRightAfterConnectWithoutReset)
{
    LoadProgram();
    const std::vector<std::string> out = Host("enum; connect; bp add 0x15C 3; go; regs; mem d:0x08 1; disconnect");
    const std::vector<std::string> halts = S51Halts(m_Work.Path(), "break 0x15c 3\nrun\n");
    ASSERT_EQ(1u, halts.size());
    EXPECT_EQ(std::vector<std::string>{halts[0]}, After(out, "regs = "));
    EXPECT_TRUE(Contains(out, "d:0008: 02"));
    ExpectProgramInCode();
}

// A reset after a run (to a breakpoint, or to an address) halts the target at its reset, as after steps
// or in a new session, and shows that halt: the registers, the SFRs and the steps after it are s51's
// after its reset (internal RAM keeps its bytes over a reset).
TEST_F(E2eTest, ResetAfterARunHaltsAtTheResetAndShowsIt)
{
    LoadProgram();
    const std::vector<std::string> halts =
        S51Halts(m_Work.Path(), "break 0x15c\nrun\nset mem sfr 0xf0 0x22\nreset\nstep\nstep\nstep\n");
    ASSERT_EQ(4u, halts.size());
    // At the reset: the first step's registers (over LJMP 0x0100) at PC 0000.
    const std::string atReset = "PC=0000" + halts[1].substr(7);
    for (const char* run : {"bp add 0x15C; go", "go 0x15C"}) {
        SCOPED_TRACE(run);
        const std::vector<std::string> out = Host(std::string("enum; connect; reset; ") + run +
                                                  "; write s:0xF0 22; regs; reset; regs; mem s:0xF0 1; step 3; "
                                                  "regs; disconnect");
        EXPECT_TRUE(Contains(out, "reset = 0")) << ::testing::PrintToString(out);
        EXPECT_EQ(0, std::count(out.begin(), out.end(), "reset = 1 (failed)"));
        const std::vector<std::string> regs = After(out, "regs = ");
        ASSERT_EQ(3u, regs.size());
        EXPECT_EQ(halts[0].substr(0, 15) + "22" + halts[0].substr(17), regs[0]);
        EXPECT_EQ(atReset, regs[1]);
        EXPECT_TRUE(Contains(out, "s:00F0: 00"));
        EXPECT_EQ(halts[3], regs[2]);
    }
}

// An edit of internal RAM 0x00-0x1F (the register banks, R7 of banks 1 and 3 among them) is on the board
// when it answers done, and neither a step, a reset nor a new connect loses it; an edit of ACC shows
// its parity in PSW at once.
TEST_F(E2eTest, RegisterBankEditsAreOnTheBoardAndOutliveWhatReadsItAgain)
{
    LoadProgram();
    const std::vector<std::string> out =
        Host("enum; connect; reset; step 3; write i:0x0E 0E 0F; write i:0x1E 1E 1F; step; mem i:0x0E 2; "
             "mem i:0x1E 2; write d:0x05 77; write d:0x00 5A; write i:0x10 4D; reset; mem d:0x05 1; "
             "write s:0xE0 01; regs; write s:0xD0 00; regs; disconnect; connect; mem d:0x00 1; mem i:0x10 1; "
             "regs; disconnect");
    EXPECT_TRUE(Contains(out, "i:000E: 0E 0F")) << ::testing::PrintToString(out);
    EXPECT_TRUE(Contains(out, "i:001E: 1E 1F"));
    EXPECT_TRUE(Contains(out, "d:0005: 77"));
    EXPECT_TRUE(Contains(out, "d:0000: 5A"));
    EXPECT_TRUE(Contains(out, "i:0010: 4D"));
    const std::vector<std::string> regs = After(out, "regs = ");
    ASSERT_EQ(3u, regs.size());
    EXPECT_EQ("PC=0000 A=01 B=00 PSW=01 SP=07 DPTR=0000 R0=5A", regs[0].substr(0, 46));
    EXPECT_EQ(regs[0], regs[1]);  // P stays the parity of ACC
    // The connect resets the target (its SFRs), internal RAM keeps the edits.
    EXPECT_EQ("PC=0000 A=00 B=00 PSW=00" + regs[0].substr(24), regs[2]);
    EXPECT_EQ(std::string("\x5A\x00\x00\x00\x00\x77", 6), Ctl("dump iram 0 6"));
}

// With the caches on, what is shown follows what changed: a download's program, over a new connect too;
// an edit of internal RAM.
TEST_F(E2eTest, CachedMemoryFollowsDownloadsAndEdits)
{
    LoadProgram();
    std::string project = ReadFile(Project() + "/demo.hxproj");
    const std::string options = "-O1792";
    ASSERT_NE(std::string::npos, project.find(options));
    project.replace(project.find(options), options.size(), "-O1795");  // code and data cache
    std::ofstream(Project() + "/demo.hxproj", std::ios::binary) << project;
    fs::copy_file(HX_SOURCE_DIR "/testdata/programs/arith.hex", Project() + "/Objects/demo.hex",
                  fs::copy_options::overwrite_existing);
    const std::vector<std::string> out =
        Host("enum; connect; reset; mem c:0x0159 4; mem d:0x05 1; write d:0x05 77; mem d:0x05 1; download; "
             "mem c:0x0159 4; disconnect; connect; mem c:0x0159 4; disconnect");
    const std::vector<std::string> code = After(out, "c:0159: ");
    ASSERT_EQ(3u, code.size()) << ::testing::PrintToString(out);
    EXPECT_NE("75 08 C8 75", code[0]);  // the sample program
    EXPECT_EQ("75 08 C8 75", code[1]);  // the downloaded one
    EXPECT_EQ("75 08 C8 75", code[2]);
    EXPECT_EQ((std::vector<std::string>{"00", "77"}), After(out, "d:0005: "));
}

// A code read at or past the end of the flash fails at the first address outside. The first code read
// of each connect, before any halt was read, reads the chip: the second session's too.
TEST_F(E2eTest, CodeReadsPastTheFlashFailAndTheFirstOfEachConnectReadsTheChip)
{
    LoadProgram();
    const std::vector<std::string> out =
        Host("enum; connect; mem c:0x0070 1; disconnect; connect; mem c:0x0070 1; mem c:0x3FFC 4; mem c:0x4000 4; "
             "mem c:0x3FFE 4; mem c:0x8000 1; disconnect",
             1);
    EXPECT_EQ(2, std::count(out.begin(), out.end(), "mem c:0x0070 1 = 0"));
    EXPECT_TRUE(Contains(out, "mem c:0x3FFC 4 = 0")) << ::testing::PrintToString(out);
    EXPECT_EQ(0, std::count_if(out.begin(), out.end(), [](const std::string& line) {
                  return line.rfind("c:4000", 0) == 0 || line.rfind("c:3FFE", 0) == 0 || line.rfind("c:8000", 0) == 0;
              }));
    EXPECT_EQ(3, std::count_if(out.begin(), out.end(), [](const std::string& line) {
                  return line.find("(failed)") != std::string::npos && line.rfind("mem c:", 0) == 0;
              }));
}

// What the IDE writes right after the connect, before any halt was read, reaches the target (its halt is
// read first) and is there when the program runs: P1 at step()'s first entry is still the value written.
// A code write the ICE monitor refuses names the monitor's section and leaves the session as it was: the
// run after it is a good one.
TEST_F(E2eTest, WritesRightAfterConnectReachTheTargetAndARefusedOneEndsNothing)
{
    LoadProgram();
    const std::vector<std::string> out =
        Host("enum; connect; write s:0x90 12 34; write d:0x7E 11 22 33 44; mem s:0x90 2; mem d:0x7E 4; "
             "write c:0x3C00 00 00; bp add 0x15C; go; mem s:0x90 1; disconnect",
             1);
    EXPECT_TRUE(Contains(out, "s:0090: 12 34")) << ::testing::PrintToString(out);
    EXPECT_TRUE(Contains(out, "d:007E: 11 22 33 44"));
    EXPECT_TRUE(Contains(out, "write c:0x3C00 00 00 = 5 (write failed) at c:0x3C00 (failed)"));
    EXPECT_TRUE(Contains(out,
                         "box: \"\" \"\\nDebug section overlap! Please reference user manual.\\n ICE section is "
                         "0x3C00~0x3DFF and error address is 0x3C00. \\n\" -> ok"));
    EXPECT_TRUE(Contains(out, "go = 0"));
    EXPECT_TRUE(Contains(out, "pc: 015C"));
    EXPECT_TRUE(Contains(out, "s:0090: 12"));
    EXPECT_EQ(After(out, "post: ").size(), 1u);  // the disconnect's
    ExpectProgramInCode();
}

TEST_F(E2eTest, RunStoppedFromASecondThreadHalts)
{
    LoadProgram();
    const std::vector<std::string> out =
        Host("enum; connect; reset; bp add 0x1000; stop-after 150; go; regs; disconnect");
    EXPECT_TRUE(Contains(out, "stop: 1"));
    EXPECT_TRUE(Contains(out, "go = 0"));
    const std::vector<std::string> pcs = After(out, "pc: ");
    ASSERT_EQ(1u, pcs.size());
    const unsigned pc = static_cast<unsigned>(std::stoul(pcs[0], nullptr, 16));
    EXPECT_GE(pc, 0x15Cu);  // in step() or main()'s loop
    EXPECT_LT(pc, 0x1B0u);
    ExpectProgramInCode();
}

// A long run shows its first "Running...." line while the target runs, then every two seconds the count
// of them so far and the time since the first, so that a run that goes on can be told from a hang.
TEST_F(E2eTest, ALongRunShowsItsProgressWhileItGoesOn)
{
    LoadProgram();
    const pid_t pid = StartHost("enum; connect; reset; bp add 0x1000; stop-after 4500; go; disconnect");
    std::string seen;
    for (int i = 0; i < 6000 && seen.find("out: Running....\n") == std::string::npos; ++i) {  // a guard
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = ReadFile(m_Work.Path() + "/hxhost.out");
    }
    EXPECT_NE(std::string::npos, seen.find("out: Running....\n")) << seen;
    EXPECT_EQ(std::string::npos, seen.find("go = ")) << "the first line came only after the run";
    const std::vector<std::string> out = WaitHost(pid, 0);
    ExpectHostLines(out);
    unsigned lastCount = 1;
    unsigned lastSeconds = 2;
    unsigned timed = 0;
    for (const std::string& tail : After(out, "out: Running.... (")) {
        unsigned count = 0;
        unsigned seconds = 0;
        ASSERT_EQ(2, std::sscanf(tail.c_str(), "%u times, %u s)", &count, &seconds)) << tail;
        EXPECT_GE(count, lastCount);
        EXPECT_GE(seconds, lastSeconds);
        lastCount = count;
        lastSeconds = seconds;
        ++timed;
    }
    EXPECT_GE(timed, 1u) << ::testing::PrintToString(out);
    EXPECT_TRUE(Contains(out, "stop: 1"));
    ExpectProgramInCode();
}

TEST_F(E2eTest, BoardThatNeverHaltsEndsInChipDead)
{
    LoadProgram();
    Ctl("fault W3 nohalt");
    const std::vector<std::string> out = Host("enum; connect; reset; bp add 0x1000; stop-after 100; go", 1);
    EXPECT_TRUE(
        Contains(out, "out: The target does not answer the stop request. Please check the ICE board and the chip."));
    EXPECT_TRUE(Contains(out, "go = 0 (failed)")) << ::testing::PrintToString(out);
    // The output window's "Running...." lines: the first at once, then the count in all of the run of
    // them (the stop request's line may cut them in two).
    unsigned total = 0;
    unsigned count = 0;
    for (const std::string& tail : After(out, "out: Running....")) {
        if (tail.empty()) {
            total += count;
            count = 1;
        } else {
            EXPECT_EQ(1, std::sscanf(tail.c_str(), " (%u times", &count)) << tail;
        }
    }
    total += count;
    EXPECT_GE(total, 5u);
    EXPECT_EQ(std::adjacent_find(
                  out.begin(), out.end(),
                  [](const std::string& a, const std::string& b) { return a == b && a.rfind("out: ", 0) == 0; }),
              out.end())
        << "an output-window line twice in a row";
    Ctl("fault clear");
    ExpectProgramInCode();
}

// AG_GoStep answers 0 whatever happens, and the driver tells of a run or step that failed or did not
// start in a box: hxhost marks such a go or step failed. A run that ended at a breakpoint or a stop is
// no failure, even when the stop request showed a box of its own (the board refused its hardware break,
// and the run set its own) or the output window said something (here: breakpoints placed without their
// journal, the state folder being a file).
TEST_F(E2eTest, RunsAndStepsThatEndWithABoxAreMarkedFailed)
{
    LoadProgram();
    fs::remove_all(StateHome() + "/halvorin");
    std::ofstream(StateHome() + "/halvorin") << "not a folder";
    Ctl("counters reset");
    Host("enum; connect; reset; disconnect");
    const std::string counters = Ctl("counters");
    const std::size_t at = counters.find("W3=");
    ASSERT_NE(std::string::npos, at) << counters;
    const std::string w3 = std::to_string(std::stoi(counters.substr(at + 3)));
    const struct {
        std::string fault;
        const char* commands;
        const char* line;
        int status;
    } cases[] = {
        {"", "bp add 0x15C; go 0x3C10", "go 0x3C10 = 0 (failed)", 1},  // in the ICE monitor: it does not start
        {"fault W4 fail times=1", "step 2", "step 2 = 0 (failed)", 1},
        {"", "bp add 0x15C; go; step", "go = 0", 0},
        {"", "bp add 0x1000; stop-after 150; go", "go = 0", 0},
        {"fault W3 fail after=" + w3 + " times=1", "bp add 0x1000; stop-after 150; go", "go = 0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        if (!c.fault.empty())
            Ctl(c.fault);
        const std::vector<std::string> out =
            Host(std::string("enum; connect; reset; ") + c.commands + "; disconnect", c.status);
        Ctl("fault clear");
        EXPECT_TRUE(Contains(out, c.line)) << ::testing::PrintToString(out);
        if (c.status != 0) {
            EXPECT_FALSE(After(out, "box: ").empty()) << ::testing::PrintToString(out);
        } else {
            EXPECT_EQ(std::string::npos, ::testing::PrintToString(out).find("(failed)"));
            EXPECT_EQ(1u,
                      std::count_if(out.begin(), out.end(),
                                    [](const std::string& line) {
                                        return line.rfind("out: Breakpoints are placed without their journal", 0) == 0;
                                    }))
                << ::testing::PrintToString(out);
        }
        ExpectProgramInCode();
    }
}

// A board that stops answering while the target runs ends the session: the run fails with the box that
// says so and shows no PC (the target never halted), the IDE is told once, and what follows fails with
// the reason, a memory read at the first address it asked for.
TEST_F(E2eTest, BoardThatFallsSilentDuringARunEndsTheSession)
{
    LoadProgram();
    const pid_t pid = StartHost("enum; connect; reset; bp add 0x1000; go; mem d:0x10 1; regs; disconnect");
    ASSERT_TRUE(WaitTargetRunning());
    Ctl("fault * drop");
    const std::vector<std::string> out = WaitHost(pid, 1);
    Ctl("fault clear");
    ExpectHostLines(out);
    EXPECT_TRUE(Contains(out, "go = 0 (failed)")) << ::testing::PrintToString(out);
    EXPECT_TRUE(After(out, "pc: ").empty()) << ::testing::PrintToString(out);
    EXPECT_EQ(1u, After(out, "box: ").size());
    EXPECT_TRUE(
        Contains(out, "mem d:0x10 1 = 1 (refused: the target runs or the driver is not connected) at d:0x10 (failed)"));
    EXPECT_TRUE(Contains(out, "regs = 1 (failed)"));
    EXPECT_EQ(1, std::count(out.begin(), out.end(), "post: 5")) << ::testing::PrintToString(out);
}

// What the IDE's user sees: the message box that explains a failed connect, failed results marked as
// such and an exit status that says so; the callbacks that follow each halt only with --verbose. Every
// line is one of hxhost's own: nothing of the driver's reaches standard output.
TEST_F(E2eTest, HostShowsTheBoxesMarksFailuresAndPrintsOnlyItsOwnLines)
{
    LoadProgram();
    // A chip the project is not for: another chip the driver knows (its EV board and its name), or none,
    // even where a chip without an ID of its own would take the answer (the OZ51F60): the ID and the
    // hint at the signal. One box says which.
    const std::string kErrCode = "ID mismatch. Please check the EV board or the selected device.\\nError code: ";
    const std::string kUnstable = "\\nThe signal may be unstable. Please check the cable and the connection.";
    std::vector<std::string> out;
    for (const auto& [id, box] :
         {std::pair{"7A 10 40",
                    std::string("ID mismatch: the chip answers with the ID of the EV board EV51F40\\nThe chip on "
                                "the board is the OZ51F40, but the project is for the OZ51F20. Select the OZ51F40 "
                                "as the project's device, or use a board with the OZ51F20.")},
          std::pair{"7A 10 55", kErrCode + "7A1055" + kUnstable},
          std::pair{"12 34 56", kErrCode + "123456" + kUnstable}}) {
        Ctl(std::string("poke nvr 0 ") + id);
        out = Host("enum; connect; disconnect", 1);
        ExpectHostLines(out);
        EXPECT_TRUE(Contains(out, "connect = 1 (failed)"));
        EXPECT_EQ(std::vector<std::string>{std::string("\"Halvorin\" \"") + box + "\" -> ok"}, After(out, "box: "));
    }
    Ctl("poke nvr 0 7A 10 20");

    // A connect before the enum that opens the project is refused by the driver; hxhost names the enum.
    out = Host("connect; enum; connect; disconnect", 1);
    ExpectHostLines(out);
    const std::vector<std::string> hints = After(out, "hint: ");
    ASSERT_EQ(1u, hints.size()) << ::testing::PrintToString(out);
    EXPECT_NE(std::string::npos, hints[0].find("'enum; connect'")) << hints[0];
    EXPECT_TRUE(Contains(out, "connect = 1 (failed)"));
    EXPECT_TRUE(Contains(out, "connect = 0"));

    // Without the HEX file the connect fails with its box, and a download has no connection to go through.
    fs::rename(Project() + "/Objects/demo.hex", Project() + "/Objects/demo.hex.away");
    out = Host("enum; connect; download; disconnect", 1);
    ExpectHostLines(out);
    EXPECT_FALSE(After(out, "box: ").empty()) << ::testing::PrintToString(out);
    EXPECT_TRUE(Contains(out, "connect = 1 (failed)"));
    EXPECT_TRUE(After(out, "download = ").empty());
    EXPECT_TRUE(Contains(out,
                         "error: download: not connected: a download goes through the connection to the board "
                         "that a successful connect opens"))
        << ::testing::PrintToString(out);
    fs::rename(Project() + "/Objects/demo.hex.away", Project() + "/Objects/demo.hex");

    const std::string session = "enum; connect; reset; bp add 0x15C; go; step; mem c:0x15C 2; bp del 0x15C; disconnect";
    out = Host(session);
    ExpectHostLines(out);
    EXPECT_TRUE(After(out, "callback: 21").empty()) << ::testing::PrintToString(out);
    EXPECT_TRUE(After(out, "callback: 22").empty());
    EXPECT_TRUE(Contains(out, "go = 0"));
    out = Host(session, 0, {}, {"--verbose"});
    ExpectHostLines(out);
    EXPECT_GE(After(out, "callback: 21 ").size(), 2u) << "after the reset and the halt at the breakpoint";
    EXPECT_GE(After(out, "callback: 22 ").size(), 2u);
    ExpectProgramInCode();
}

// hxhost ended by SIGINT or SIGTERM while the target runs ends the session as the IDE does when it
// closes: the run stops, the driver disconnects and is unloaded, and no break opcode stays in the code
// (the one at 0x1AD, in the program's table, is never reached).
TEST_F(E2eTest, ASignalEndsTheSessionAsTheIdeDoesWhenItCloses)
{
    LoadProgram();
    for (const auto& [sig, name, status] : {std::tuple{SIGINT, "SIGINT", 130}, std::tuple{SIGTERM, "SIGTERM", 143}}) {
        SCOPED_TRACE(name);
        const pid_t pid = StartHost("enum; connect; reset; bp add 0x1AD; go; regs");
        ASSERT_TRUE(WaitTargetRunning());
        ::kill(pid, sig);
        const std::vector<std::string> out = WaitHost(pid, status);
        ExpectHostLines(out);
        EXPECT_TRUE(Contains(out, std::string("signal: ") + name)) << ::testing::PrintToString(out);
        EXPECT_TRUE(Contains(out, "go = 0"));
        EXPECT_TRUE(After(out, "regs").empty()) << "no command after the signal";
        const auto go = std::find(out.begin(), out.end(), "go = 0");
        EXPECT_NE(std::find(go, out.end(), "disconnect = 0"), out.end()) << "the session ended with a disconnect";
        EXPECT_EQ(std::string::npos, Ctl("status").find("target=running"));
        ExpectProgramInCode();
    }
}

TEST_F(E2eTest, BoardFaultsDuringARunLeaveNoBreakOpcode)
{
    LoadProgram();
    for (const char* fault :
         {"fault W8 fail after=1 times=1", "fault W7 fail times=1", "fault W8 fail after=2 times=1"}) {
        SCOPED_TRACE(fault);
        Ctl(fault);
        const std::vector<std::string> out =
            Host("enum; connect; reset; bp add 0x15C; bp add 0x1000; go; disconnect", 1);
        Ctl("fault clear");
        EXPECT_TRUE(Contains(out, "go = 0 (failed)")) << ::testing::PrintToString(out);
        ExpectProgramInCode();
    }
}

// A process that dies while the target runs leaves its break opcodes in code; the board's break journal
// in the user's state folder lets the next connect to that board put the program back.
TEST_F(E2eTest, BreakOpcodesOfAKilledSessionAreTakenOutAtTheNextConnect)
{
    LoadProgram();
    const pid_t pid = StartHost("enum; connect; reset; bp add 0x15C 1000000; bp add 0x1000; go; disconnect");
    ASSERT_TRUE(KillHostWhen(pid, [&] {
        return Ctl("dump code 0x15C 1") == "\xA5" && Ctl("dump code 0x1000 1") == "\xA5";
    })) << ReadFile(m_Work.Path() + "/hxhost.out");
    ASSERT_EQ("\xA5", Ctl("dump code 0x15C 1"));
    std::vector<fs::path> journals;
    for (const auto& f : fs::directory_iterator(StateHome() + "/halvorin"))
        if (f.path().filename().string().rfind("breaks-", 0) == 0)
            journals.push_back(f.path());
    ASSERT_EQ(1u, journals.size());

    const std::vector<std::string> out = Host("enum; connect; disconnect");
    EXPECT_TRUE(Contains(out, "connect = 0"));
    ExpectProgramInCode();
    EXPECT_EQ("\xFF", Ctl("dump code 0x1000 1"));
    EXPECT_FALSE(fs::exists(journals[0]));
}

// The IDE killed while a download writes flash leaves the chip with a program cut short: each connect
// to that board says so, until a download completes.
TEST_F(E2eTest, ADownloadCutShortIsNamedAtEachConnectUntilOneCompletes)
{
    LoadProgram();
    const std::string told = "\"\" \"The last download did not finish. Download the program again.\" -> ok";
    Ctl("fault W6 delay 60000 after=3 times=1");  // a block write of the download that does not end
    const pid_t pid = StartHost("enum; connect; download; disconnect");
    ASSERT_TRUE(KillHostWhen(pid, [&] { return Ctl("counters").find("W6=4\n") != std::string::npos; }))
        << ReadFile(m_Work.Path() + "/hxhost.out");
    Ctl("fault clear");

    for (int n = 0; n < 2; ++n) {
        const std::vector<std::string> out = Host("enum; connect; disconnect");
        EXPECT_TRUE(Contains(out, "connect = 0"));
        EXPECT_EQ(std::vector<std::string>{told}, After(out, "box: ")) << ::testing::PrintToString(out);
    }
    std::vector<std::string> out = Host("enum; connect; download; disconnect");
    EXPECT_TRUE(Contains(out, "download = 0 0"));
    out = Host("enum; connect; disconnect");
    EXPECT_TRUE(After(out, "box: ").empty()) << ::testing::PrintToString(out);
    ExpectProgramInCode();
}

// sdcc's default layout puts main on the debug vector of the synthetic chips: the debugger's connect
// refuses such a program, saying which bytes of which range it uses, and writes nothing over it; so it
// does a program that grew into the ICE monitor or reaches the top block. Where the box sends the IDE's
// user to the IDE's code range, hxhost's user gets sdcc's options, with the cause the box names; a box
// of another cause (the top block, a code write of the debugger's on the debug vector) gets no hint.
TEST_F(E2eTest, ConnectRefusesAProgramInTheDebuggersBytes)
{
    const std::string defaultLayout = kProject + "/Objects/demo_default_layout.hex";
    const std::string sdcc = ": sdcc -mmcs51 -Wl-bGSINIT0=0x100 --code-size 0x3C00 PROG.c";
    const struct {
        const char* what;
        std::string hex;  // the project's program: a file, or the sample program with this record added
        const char* commands;
        std::string box;   // in the box
        std::string hint;  // the whole hint, or none
    } cases[] = {
        {"sdcc's default layout", defaultLayout, "enum; connect; disconnect",
         "The program uses the code bytes 0x007B-0x0082, which lie in the reserved bytes of the debug vector, "
         "0x007B-0x0082.",
         "sdcc put code right after the interrupt vectors, over the debug vector at 0x007B; keep the vectors at 0 "
         "and start the rest at 0x100, below the ICE monitor" +
             sdcc},
        {"grown into the ICE monitor", ":023C100011227F", "enum; connect; disconnect",
         "The program uses the code bytes 0x3C10-0x3C11, which lie in the ICE monitor's section, 0x3C00-0x3DFF.",
         "the program reaches up into the ICE monitor at 0x3C00; let sdcc refuse a program that would" + sdcc},
        {"reaching the top block", ":023FF400112298", "enum; connect; disconnect",
         "Code range error: the program goes beyond 0x3FEF into the reserved area.", ""},
        {"a code write on the debug vector", kHex, "enum; connect; write c:0x7C 00; disconnect",
         "Code Range Error!! 0x7B~0x82 Can't Be Used!!", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string project = Project() + "/Objects/demo.hex";
        if (c.hex[0] == ':') {
            std::string text = ReadFile(kHex);
            text.insert(text.rfind(":00000001FF"), c.hex + "\n");
            std::ofstream(project, std::ios::binary | std::ios::trunc) << text;
        } else {
            fs::copy_file(c.hex, project, fs::copy_options::overwrite_existing);
        }
        const std::string loaded = c.hex == defaultLayout ? defaultLayout : kHex;
        std::string error;
        ASSERT_TRUE(sim::ReadHexFile(loaded, 0x10000, m_Program, error)) << error;
        Ctl("load " + loaded);
        const std::vector<std::string> out = Host(c.commands, 1);
        const std::vector<std::string> boxes = After(out, "box: ");
        ASSERT_EQ(1u, boxes.size()) << ::testing::PrintToString(out);
        EXPECT_NE(std::string::npos, boxes[0].find(c.box)) << boxes[0];
        EXPECT_EQ(c.hint.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.hint}, After(out, "hint: "))
            << ::testing::PrintToString(out);
        ExpectProgramInCode();
    }
}

// Connects (each makes the burn file), a download and a debug session write the burn file and its side
// files, but no read-back dump of the chip's code or debug vector, neither beside the project's output
// nor in the driver's folder.
TEST_F(E2eTest, NoReadBackDumpIsWritten)
{
    const std::vector<std::string> out = Host("enum 2; connect; download; connect; reset; step 2; disconnect");
    EXPECT_TRUE(Contains(out, "out: Make burned file : OK"));
    EXPECT_TRUE(Contains(out, "download = 0 0"));
    EXPECT_TRUE(fs::exists(Project() + "/Objects/demo.ozmi"));
    auto endsWith = [](const std::string& name, const std::string& tail) {
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    for (const std::string& folder : {m_Work.Path(), std::string(HX_DRIVER_DIR)}) {
        std::error_code ec;  // other tests may add and remove files in the driver's folder meanwhile
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            EXPECT_FALSE(endsWith(name, "_NMIread.bin") || endsWith(name, "_ROM.bin")) << it->path();
        }
    }
}

// The IDE debugs once it hands over a debugger item (the breakpoint list, the menus, its dialog
// variable) or resets; until then the driver only downloads. Downloading only, the project's MOVC lock
// (bit 6 of configuration byte 1) reaches the chip; debugging, it is cleared so that the debugger can
// read code.
TEST_F(E2eTest, DownloadOnlyUntilTheIdeHandsOverADebuggerItem)
{
    const std::string items = "init 0x030A; init 0x030B; init 0x030F; init 0x0311; init 0x0312; ";
    const struct {
        const char* what;
        std::string commands;
        const char* config;
    } cases[] = {
        {"download only", "enum; " + items + "init 0x0100; download; disconnect", "\x00\x4B"},
        {"breakpoint list", "enum; " + items + "init 0x030E; init 0x0100; download; disconnect", "\x00\x0B"},
        {"reset", "enum; init 0x040D; " + items + "init 0x0100; download; disconnect", "\x00\x0B"},
        {"debugger connect", "enum; connect; download; disconnect", "\x00\x0B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Project() + "/Objects/demo_.ozd.bak");
        std::ofstream(Project() + "/Objects/demo_.ozd", std::ios::binary)
            << "[Project Data state]\r\nSYSCFG = 00 43 \r\n";
        const std::vector<std::string> out = Host(c.commands);
        EXPECT_TRUE(Contains(out, "download = 0 0"));
        EXPECT_EQ(std::string(c.config, 2), Ctl("dump code 0x4000 2"));
    }
}

// With the chip's on-chip CRC16 switched on in the options the debugger does not connect, and the IDE
// only downloads: the flash holds the program and the debug vector's reserved bytes, the download
// verifies, and the configuration with the CRC16 bit reaches the chip. The OZ51F20 writes the whole
// code image, the OZ51F60 the HEX file's blocks.
TEST_F(E2eTest, DownloadWithOnChipCrc16VerifiesAndWritesTheConfiguration)
{
    const std::string items = "init 0x030A; init 0x030B; init 0x030F; init 0x0311; init 0x0312; ";
    const struct {
        const char* chip;
        const char* sysCfg;
        const char* config;  // at the option bytes: the CRC16 bit on
        unsigned optAddr;
    } cases[] = {{"OZ51F20", "00 07", "\x00\x0F", 0x4000}, {"OZ51F60", "02 00", "\x02\x00", 0x2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chip);
        UseChip(c.chip);
        std::ofstream(Project() + "/Objects/demo_.ozd", std::ios::binary)
            << "[Project Data state]\r\nSYSCFG = " << c.sysCfg << " \r\n";
        const std::vector<std::string> out = Host("enum; " + items + "init 0x0100; download; disconnect");
        EXPECT_TRUE(Contains(out, "download = 0 0")) << ::testing::PrintToString(out);
        EXPECT_FALSE(After(out, "out: Flash Verify Done: ").empty());
        EXPECT_EQ(std::string(c.config, 2), Ctl("dump code " + std::to_string(c.optAddr) + " 2"));
        EXPECT_EQ(std::string(5, '\x32'), Ctl("dump code 0x7B 5"));
        ExpectProgramInCode();
    }
}

// With two boards attached the connect asks the user which to debug with; everything after the choice
// goes to the chosen board, and the other one was only asked what it is.
TEST_F(E2eTest, ConnectAsksForTheBoardWhenSeveralAreThereAndUsesTheChosenOne)
{
    m_pBoards = std::make_unique<CSimBoards>(std::vector<std::string>{BoardProfile(), BoardProfile()});
    ASSERT_TRUE(m_pBoards->Ready());
    const std::vector<std::string> out =
        Host("enum; connect; download; disconnect", 0, {"HALVORIN_UI_SCRIPT=click 5121; ok"});
    EXPECT_TRUE(Contains(out, "connect = 0"));
    EXPECT_TRUE(Contains(out, "download = 0 0"));
    const std::vector<std::string> ui = Lines(ReadFile(m_Work.Path() + "/ui.log"));
    EXPECT_TRUE(Contains(ui, "dialog 5124 open \"Select Debug Device\""));
    EXPECT_TRUE(Contains(ui, "dialog 5124 end 1"));
    bool bOk = false;
    EXPECT_EQ("INQ=1\nR3=1\nW15=1\ntotal=3\n", m_pBoards->Ctl(0, "counters", &bOk));
    for (const sim::HexRecord& rec : m_Program) {
        const std::string dump =
            m_pBoards->Ctl(1, "dump code " + std::to_string(rec.address) + " " + std::to_string(rec.data.size()), &bOk);
        ASSERT_EQ(std::string(rec.data.begin(), rec.data.end()), dump) << "record at 0x" << std::hex << rec.address;
    }
}

// Two boards and no board chosen (no script, or the choice cancelled): the connect fails with the
// driver's box, and hxhost's user is told how a script chooses; a choice made gets no hint.
TEST_F(E2eTest, BoardChoiceLeftOpenHintsAtTheScriptThatChooses)
{
    m_pBoards = std::make_unique<CSimBoards>(std::vector<std::string>{BoardProfile(), BoardProfile()});
    ASSERT_TRUE(m_pBoards->Ready());
    const struct {
        const char* script;
        int status;
        bool bHint;
    } cases[] = {{"", 1, true}, {"cancel", 1, true}, {"click 5120; ok", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const std::vector<std::string> out =
            Host("enum; connect; disconnect", c.status, {std::string("HALVORIN_UI_SCRIPT=") + c.script});
        const std::vector<std::string> hints = After(out, "hint: ");
        if (!c.bHint) {
            EXPECT_TRUE(hints.empty()) << ::testing::PrintToString(out);
            continue;
        }
        ASSERT_EQ(1u, hints.size()) << ::testing::PrintToString(out);
        EXPECT_NE(std::string::npos, hints[0].find("HALVORIN_UI_SCRIPT='click 5120; ok'")) << hints[0];
        const auto box = std::find_if(
            out.begin(), out.end(), [](const std::string& l) { return l.find("No ICE board was chosen.") != l.npos; });
        ASSERT_NE(out.end(), box) << ::testing::PrintToString(out);
        EXPECT_EQ("hint: " + hints[0], *(box + 1));
        EXPECT_TRUE(Contains(out, "connect = 1 (failed)"));
    }
}

// The QTP form's template lies in the folder above the program's: hxhost in a folder of its own makes
// no form without it (its box names the file, and hxhost's hint the build target that makes it) and
// leaves no empty-chip burn file of that form behind; with the build's template there it makes the form.
TEST_F(E2eTest, QtpFormTakesTheTemplateAboveTheProgramsFolder)
{
    const std::string ide = m_Work.Path() + "/ide";
    fs::create_directories(ide + "/bin");
    fs::copy_file(HX_BIN_DIR "/hxhost", ide + "/bin/hxhost");
    m_strHostProgram = ide + "/bin/hxhost";
    const std::string empty = Project() + "/Objects/demo_Empty.ozmi";
    const std::string form = Project() + "/Objects/demo_Empty_QTP.docx";

    std::vector<std::string> out =
        Host("enum; cap 0x6E", 0, {"HALVORIN_UI_SCRIPT=click 5076; type 5054 Acme Ltd; ok; cancel; cancel"});
    EXPECT_EQ(std::vector<std::string>{"\"Halvorin\" \"Can't find the file:\\n" + ide + "/QTP form1.docx\" -> ok"},
              After(out, "box: "));
    EXPECT_EQ(std::vector<std::string>{"the build makes the QTP form template: cmake --build " + ide +
                                       " --target hx_qtp_template"},
              After(out, "hint: "));
    EXPECT_FALSE(fs::exists(empty));
    EXPECT_FALSE(fs::exists(form));

    fs::copy_file(HX_BIN_DIR "/../QTP form1.docx", ide + "/QTP form1.docx");
    out = Host("enum; cap 0x6E", 0, {"HALVORIN_UI_SCRIPT=click 5076; type 5054 Acme Ltd; ok; box no; ok"});
    EXPECT_TRUE(Contains(out, "cap 0x6E = 1")) << ::testing::PrintToString(out);
    EXPECT_TRUE(After(out, "hint: ").empty());
    EXPECT_TRUE(fs::exists(empty));
    EXPECT_TRUE(fs::exists(form));
}

// A project that asks for the companion's job gets it when the driver unloads after the IDE opened the
// settings (make mode), not after debugging. The job's batch file is left for the user: no burn file
// appears without a connect.
TEST_F(E2eTest, CompanionJobIsWrittenAtUnloadInMakeModeAndNotRun)
{
    const std::string job = Project() + "/_MakeOzmi_demo";
    const struct {
        const char* commands;
        bool bJob;
    } cases[] = {{"enum 2; connect; disconnect", false}, {"enum; cap 0x6E", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        fs::remove_all(job);
        fs::remove(Project() + "/Objects/demo.ozmi");
        std::ofstream(Project() + "/Objects/demo_.ozd", std::ios::binary)
            << "[Project Data state]\r\nCOMPILE_WITH_MAKEOZMI = 1\r\n";
        Host(c.commands, 0, {"HALVORIN_UI_SCRIPT=cancel"});
        EXPECT_EQ(c.bJob, fs::exists(job + "/CallMivoDll.xml"));
        if (c.bJob) {
            EXPECT_EQ("\"%~dp0CallMivoDll\"\r\n", ReadFile(job + "/run.bat"));
            EXPECT_FALSE(fs::exists(Project() + "/Objects/demo.ozmi"));
        }
    }
}

// The sample program as srec_cat makes it into an image of the OZ51F20's 16 KB of flash, erased bytes 0xFF.
std::string SrecImage(const std::string& folder)
{
    EXPECT_TRUE(testtool::NeedTool("srec_cat"));
    const std::string bin = folder + "/demo.bin";
    const std::string cmd =
        "srec_cat -disable-sequence-warnings '" + kHex + "' -intel -fill 0xFF 0x0000 0x4000 -o '" + bin + "' -binary";
    return std::system(cmd.c_str()) == 0 ? ReadFile(bin) : std::string();
}

// The places of the OZ51F20's flash that the debugger keeps for itself: the debug vector, the ICE
// monitor and the top block with the band-gap value and the configuration word.
bool IsDebuggerArea(unsigned addr)
{
    return (addr >= 0x7B && addr <= 0x82) || (addr >= 0x3C00 && addr <= 0x3DFF) || addr >= 0x3FF0;
}

std::size_t ProgramBytes(const std::vector<sim::HexRecord>& program)
{
    std::size_t n = 0;
    for (const sim::HexRecord& rec : program)
        n += rec.data.size();
    return n;
}

// The IDE's download into an erased board: the flash then holds what srec_cat makes of the HEX file, and
// the configuration what the connect computed from the project and the chip.
TEST_F(E2eTest, DownloadMakesTheFlashTheImageOfTheHexFile)
{
    Ctl("poke code 0x3FFE 15 03");  // the chip's configuration word: oscillator trim 0x15
    const std::vector<std::string> out = Host("enum; connect; download; disconnect");
    EXPECT_TRUE(Contains(out, "download = 0 0"));
    const std::string n = std::to_string(ProgramBytes(m_Program));
    EXPECT_TRUE(Contains(out, "out: Flash Write Done: " + n + " bytes programmed."));
    EXPECT_TRUE(Contains(out, "out: Flash Verify Done: " + n + " bytes verified."));
    const auto verifying = std::find(out.begin(), out.end(), "progress: Verifying...");
    ASSERT_NE(out.end(), verifying);
    EXPECT_NE(std::find(verifying, out.end(), "progress: 100%"), out.end());
    EXPECT_EQ("done", After(out, "progress: ").back());

    const std::string image = SrecImage(m_Work.Path());
    ASSERT_EQ(0x4000u, image.size());
    const std::string flash = Ctl("dump code 0 0x4000");
    ASSERT_EQ(0x4000u, flash.size());
    for (unsigned a = 0; a < 0x4000; ++a) {
        if (!IsDebuggerArea(a)) {
            ASSERT_EQ(image[a], flash[a]) << "at 0x" << std::hex << a;
        }
    }
    // Byte 0: the project's upper three bits (0) over the chip's trim; byte 1: the project's 0x03
    // through the ICE masks, with the debugger's bit 3 set.
    EXPECT_EQ(std::string("\x15\x0B", 2), Ctl("dump code 0x4000 2"));
}

// Board faults during the IDE's download end it with the driver's error text; the project's own files
// stay as they were and the next download succeeds.
TEST_F(E2eTest, DownloadFaultsEndWithTheirTextAndTheNextDownloadSucceeds)
{
    const std::vector<std::string> files = {"/demo.hxproj", "/demo.c", "/Objects/demo.hex"};
    std::vector<std::string> before;
    for (const std::string& f : files)
        before.push_back(ReadFile(Project() + f));
    // Exchanges of one command during a connect and disconnect, so that a fault lands in the download.
    auto connectCount = [&](const std::string& cmd) {
        Ctl("counters reset");
        Host("enum; connect; disconnect");
        const std::string counters = Ctl("counters");
        const auto at = counters.find(cmd + "=");
        return at == std::string::npos ? 0 : std::stoi(counters.substr(at + cmd.size() + 1));
    };
    const struct {
        const char* what;
        std::string fault;   // with {W6}, {R6} and {R1} the exchanges of a connect
        const char* text;    // in the output window, or in a message box
        const char* result;  // the failed step
    } cases[] = {
        {"write transfer", "fault W6 fail after={W6} times=1", "out: *** Error: Flash Write Failed at 0000",
         "download = 0 1 (failed)"},
        {"busy board", "fault W6 busy after={W6} times=1", "out: *** Error: Flash Write Failed at 0000",
         "download = 0 1 (failed)"},
        // The verify's result is the failing segment's start, address 0 as a code-space address.
        {"verify mismatch", "fault R6 corrupt after={R6} times=100",
         "out: *** Error: Flash Verify Failed!! Please download again!! ***", "download = 0 4278190080 (failed)"},
        {"chip ID", "poke nvr 0 7A 10 55", "Error code: 7A1055", "connect = 1 (failed)"},
        // Debugging after the download: the target does not report its halt at the reset.
        {"reset after the download", "fault R1 fail after={R1} times=20", "did not stop at its reset",
         "download = 0 1 (failed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string fault = c.fault;
        for (const char* cmd : {"W6", "R6", "R1"}) {
            const std::string key = std::string("{") + cmd + "}";
            if (const auto at = fault.find(key); at != std::string::npos)
                fault.replace(at, key.size(), std::to_string(connectCount(cmd)));
        }
        Ctl(fault);
        fs::remove(m_Work.Path() + "/ui.log");
        std::vector<std::string> out = Host("enum; connect; download; disconnect", 1);
        EXPECT_TRUE(Contains(out, c.result)) << ::testing::PrintToString(out);
        const std::string seen = ReadFile(m_Work.Path() + "/hxhost.out") + ReadFile(m_Work.Path() + "/ui.log");
        EXPECT_NE(std::string::npos, seen.find(c.text)) << seen;
        Ctl("fault clear");
        Ctl("poke nvr 0 7A 10 20");
        for (std::size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(before[i], ReadFile(Project() + files[i])) << files[i];

        out = Host("enum; connect; download; disconnect");
        EXPECT_TRUE(Contains(out, "download = 0 0"));
        ExpectProgramInCode();
    }
}

}  // namespace
