// Random debugging sessions: hxhost drives the driver against pomra-sim with seeded random sequences of
// what a user does, and s51 runs the same program with the same edits. After every action everything
// the user can see (PC, registers, IRAM, the SFRs the program uses, XDATA, code, the breakpoints' pass
// counts) must agree with s51, but for the differences the board documents (kMasks).
//
// A fixed set of seeds runs as test cases. Environment for other runs:
//   HX_RANDOM_SEED=N              one session, seed N (with HX_RANDOM_CHIP, HX_RANDOM_CACHE=0|1), its
//                                 actions printed as it goes
//   HX_RANDOM_FIRST=N HX_RANDOM_COUNT=M   the long run's sessions N..N+M-1 (RandomSession.Range;
//                                 scripts/random-sessions runs it in parallel)
//   HX_RANDOM_ACTIONS=K           actions per session (default 50)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "E2eSession.h"
#include "RunTool.h"
#include "ice/SimBoardProcess.h"
#include "sim/ChildProcess.h"
#include "sim/board/HexFile.h"

namespace {

namespace fs = std::filesystem;

const std::string kProject = HX_SOURCE_DIR "/testdata/project";

// What the board documents and s51 cannot show, each masked once, here.
struct Mask {
    const char* pszWhat;
    const char* pszWhy;
};
const Mask kMasks[] = {
    {"IRAM above SP, up to the deepest SP seen + 3",
     "at every halt the monitor pushes the halt PC at SP+1, SP+2 and leaves 0x4D at SP+3; bytes above SP are "
     "no part of the program's state until it pushes onto them (pomra-sim README, the monitor)"},
    {"code beside the program's bytes, after a download, on a chip that writes code in units (OZ51F40: 4)",
     "modelled, not masked: the download widens its writes to whole units and fills them from the program "
     "image, zero where the HEX file has nothing, so those bytes read 00 where s51's ROM holds FF"},
    {"code 0x0078-0x0082",
     "the debug vector's block: the driver puts the jump into its ICE monitor at the chip's debug vector 0x007B "
     "when it takes the program from flash, and code reads show what flash holds"},
    {"a MOVC, during a run, of an address that holds an enabled breakpoint or the go's target",
     "modelled, not masked: the board's breakpoints are the break opcode 0xA5 written over the instruction's "
     "first byte for the run, so the program reads 0xA5 there; s51 stops at each read of such an address and "
     "gets 0xA5 into A when the read was a MOVC"},
};
bool InDebugVector(unsigned adr) { return adr >= 0x78 && adr <= 0x82; }  // kMasks[2]

std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string EnvText(const char* pszName, const std::string& fallback = "")
{
    const char* psz = std::getenv(pszName);
    return psz && *psz ? psz : fallback;
}

long EnvNumber(const char* pszName, long fallback)
{
    const std::string text = EnvText(pszName);
    return text.empty() ? fallback : std::strtol(text.c_str(), nullptr, 0);
}

// A child with its standard input and output on pipes, read line by line with a time limit.
class CPipedChild {
public:
    bool Start(const std::vector<std::string>& args, const std::string& errFile)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return false;
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_pid = testproc::SpawnTiedChild(args, {{in[0], 0}, {out[1], 1}, {err, 2}});
        ::close(in[0]);
        ::close(out[1]);
        ::close(err);
        m_in = in[1];
        m_out = out[0];
        return m_pid > 0;
    }
    ~CPipedChild() { Stop(); }

    void Stop()
    {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
        if (m_pid > 0) {
            int status = 0;
            for (int i = 0; i < 300 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                ::usleep(10000);
            if (::waitpid(m_pid, &status, WNOHANG) == 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
            }
        }
        m_pid = -1;
        if (m_out >= 0)
            ::close(m_out);
        m_out = -1;
    }

    void Signal(int sig)
    {
        if (m_pid > 0)
            ::kill(m_pid, sig);
    }

    bool Send(const std::string& text)
    {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(m_in, text.data() + done, text.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The next line; false at the end of the output or after `ms` milliseconds without one.
    bool ReadLine(std::string& line, int ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (const auto nl = m_buffer.find('\n'); nl != std::string::npos) {
                line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buf[65536];
            const ssize_t n = ::read(m_out, buf, sizeof buf);
            if (n <= 0)
                return false;
            m_buffer.append(buf, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

// The program in code memory: its HEX records and the image they make.
struct Program {
    std::string path;
    std::vector<sim::HexRecord> records;
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(0x10000, 0xFF);
    std::vector<bool> defined = std::vector<bool>(0x10000, false);  // bytes the HEX file gives
};

bool LoadProgram(const std::string& path, Program& program)
{
    std::string error;
    program.path = path;
    if (!sim::ReadHexFile(path, 0x10000, program.records, error))
        return false;
    for (const sim::HexRecord& r : program.records)
        for (std::size_t i = 0; i < r.data.size(); ++i)
            program.image[(r.address + i) & 0xFFFF] = r.data[i], program.defined[(r.address + i) & 0xFFFF] = true;
    return true;
}

// The same program with other numbers in its table (the table's bytes found by their values), so that a
// download changes what code memory shows and what the program sums.
bool WriteVariant(const Program& program, const std::string& path)
{
    static const std::uint8_t kTable[] = {3, 1, 4, 1, 5, 9, 2, 6};
    static const std::uint8_t kOther[] = {7, 2, 8, 1, 8, 2, 8, 4};
    std::ofstream out(path, std::ios::binary);
    bool bFound = false;
    for (sim::HexRecord r : program.records) {
        auto at = std::search(r.data.begin(), r.data.end(), std::begin(kTable), std::end(kTable));
        if (at != r.data.end()) {
            std::copy(std::begin(kOther), std::end(kOther), at);
            bFound = true;
        }
        for (std::size_t off = 0; off < r.data.size(); off += 16) {
            const std::size_t n = std::min<std::size_t>(16, r.data.size() - off);
            const unsigned adr = static_cast<unsigned>(r.address + off);
            unsigned sum = static_cast<unsigned>(n + (adr >> 8) + (adr & 0xFF));
            std::string line = ":" + Hex(static_cast<unsigned>(n), 2) + Hex(adr & 0xFFFF, 4) + "00";
            for (std::size_t i = 0; i < n; ++i) {
                line += Hex(r.data[off + i], 2);
                sum += r.data[off + i];
            }
            out << line << Hex((0x100 - (sum & 0xFF)) & 0xFF, 2) << "\n";
        }
    }
    out << ":00000001FF\n";
    return bFound && out.good();
}

struct ChipFacts {
    const char* pszChip;
    unsigned nFlash;                // code reads fail from here on
    unsigned nXdataLow, nXdataEnd;  // the XDATA the chip shows
    unsigned nWriteUnit;            // a download writes code in whole units of this many bytes
};
const ChipFacts kChips[] = {
    {"OZ51F20", 0x4000, 0x0000, 0x0100, 1},
    {"OZ51F40", 0x8000, 0x0100, 0x0400, 4},
    {"OZ51F60", 0x2000, 0x0000, 0x0000, 1},
};

const ChipFacts* FindChip(const std::string& name)
{
    for (const ChipFacts& c : kChips)
        if (name == c.pszChip)
            return &c;
    return nullptr;
}

// What a user sees of the target at a halt.
struct View {
    unsigned pc = 0;
    std::vector<int> iram = std::vector<int>(256, -1);
    std::map<unsigned, int> sfr;  // the SFRs compared
    std::vector<int> xdata;
    std::string regs;
};

const unsigned kSfrs[] = {0x81, 0x82, 0x83, 0x90, 0xD0, 0xE0, 0xF0};

std::string RegsText(const View& v)
{
    auto s = [&](unsigned a) { return v.sfr.count(a) ? static_cast<unsigned>(v.sfr.at(a)) & 0xFF : 0u; };
    const unsigned bank = s(0xD0) & 0x18;
    std::string text = "PC=" + Hex(v.pc, 4) + " A=" + Hex(s(0xE0), 2) + " B=" + Hex(s(0xF0), 2) +
        " PSW=" + Hex(s(0xD0), 2) + " SP=" + Hex(s(0x81), 2) + " DPTR=" + Hex(s(0x83) << 8 | s(0x82), 4);
    for (unsigned n = 0; n < 8; ++n)
        text += " R" + std::to_string(n) + "=" + Hex(static_cast<unsigned>(v.iram[bank + n]) & 0xFF, 2);
    return text;
}

// s51 on its console: each batch of commands ends with a sentinel expression whose value only it prints.
class CS51 {
public:
    bool Start(const std::string& hex, const std::string& errFile)
    {
        if (!m_child.Start({S51Path(), "-t", "8052", "-b", "-q", "-c", "-", hex}, errFile))
            return false;
        std::vector<std::string> lines;
        return Run("fill iram 0 0xff 0\nfill xram 0 0xffff 0\nreset", lines);
    }

    static std::string S51Path()
    {
        for (const char* psz : {"/usr/local/bin/s51", "/usr/bin/s51", "/bin/s51"})
            if (::access(psz, X_OK) == 0)
                return psz;
        return "s51";
    }

    bool Run(const std::string& commands, std::vector<std::string>& lines, int ms = 20000)
    {
        lines.clear();
        m_log += commands + "\n";
        if (!m_child.Send(commands + "\nexpr 777000+777\n"))
            return false;
        for (std::string line; m_child.ReadLine(line, ms);) {
            if (line == "777777")
                return true;
            lines.push_back(line);
        }
        return false;
    }

    // The view after `commands`; the PC s51 halted at.
    bool Look(const std::string& commands, const ChipFacts& chip, View& v, std::vector<std::string>& lines)
    {
        std::string batch = commands;
        if (!batch.empty())
            batch += "\n";
        // Each dump behind a marker of its own (an expression's value): the action's output has lines of
        // the same form (its disassembly).
        batch += "expr 100000+1\ndump /h iram 0 0xff 16\nexpr 100000+2\ndump /h sfr 0x80 0xff 16\nexpr 100000+3\n";
        if (chip.nXdataEnd > chip.nXdataLow)
            batch +=
                "dump /h xram " + std::to_string(chip.nXdataLow) + " " + std::to_string(chip.nXdataEnd - 1) + " 16\n";
        batch += "expr 100000+4\nstate\nexpr 100000+5\nexpr PC";
        if (!Run(batch, lines))
            return false;
        int section = 0;
        std::vector<int> sfrAll(256, -1);
        v.xdata.assign(chip.nXdataEnd - chip.nXdataLow, -1);
        for (const std::string& line : lines) {
            if (line.size() == 6 && line.rfind("10000", 0) == 0) {
                section = line[5] - '0';
                continue;
            }
            unsigned adr = 0;
            int used = 0;
            if (section >= 1 && section <= 3 && std::sscanf(line.c_str(), "0x%x%n", &adr, &used) == 1) {
                std::istringstream bytes(line.substr(static_cast<std::size_t>(used)));
                for (unsigned i = 0; i < 16; ++i) {
                    std::string word;
                    if (!(bytes >> word) || word.size() != 2 || !std::isxdigit(word[0]) || !std::isxdigit(word[1]))
                        break;
                    const int b = static_cast<int>(std::strtoul(word.c_str(), nullptr, 16));
                    if (section == 1 && adr + i < 256)
                        v.iram[adr + i] = b;
                    else if (section == 2 && adr + i < 256)
                        sfrAll[adr + i] = b;
                    else if (section == 3 && adr + i >= chip.nXdataLow && adr + i < chip.nXdataEnd)
                        v.xdata[adr + i - chip.nXdataLow] = b;
                }
                continue;
            }
            unsigned sp = 0;
            if (const auto at = line.find("Max value of stack pointer= 0x"); section == 4 && at != std::string::npos &&
                std::sscanf(line.c_str() + at, "Max value of stack pointer= 0x%x", &sp) == 1)
                m_maxSp = std::max(m_maxSp, sp & 0xFF);
        }
        // "expr PC" answers in decimal, on the last line
        const bool bPc = section == 5 && !lines.empty() &&
            lines.back().find_first_not_of("0123456789") == std::string::npos && !lines.back().empty();
        if (bPc)
            v.pc = static_cast<unsigned>(std::stoul(lines.back())) & 0xFFFF;
        for (unsigned a : kSfrs)
            v.sfr[a] = sfrAll[a];
        v.regs = RegsText(v);
        return bPc;
    }

    unsigned MaxSp() const { return m_maxSp; }
    void NoteSp(unsigned sp) { m_maxSp = std::max(m_maxSp, sp); }
    const std::string& Log() const { return m_log; }

private:
    CPipedChild m_child;
    unsigned m_maxSp = 0x07;
    std::string m_log;
};

// What the board's monitor does at every halt, done to s51 at the same halts: it pushes the halt PC at
// SP+1 and SP+2 and leaves 0x4D at SP+3.
const std::string kMonitor =
    "expr iram[(SP+1)&0xff]=PC&0xff\nexpr iram[(SP+2)&0xff]=(PC>>8)&0xff\nexpr iram[(SP+3)&0xff]=0x4d";

std::string S51Steps(unsigned n)
{
    std::string text;
    for (unsigned i = 0; i < n; ++i)
        text += (i ? "\n" : "") + std::string("step\n") + kMonitor;
    return text;
}

// A disconnect lets the target run from its reset until the next connect halts it (and resets it): s51
// runs the instructions the board counted meanwhile.
std::string FreeRun(std::uint64_t n)
{
    return "reset\n" + (n ? "step " + std::to_string(n) + "\n" : std::string()) + kMonitor;
}

// hxhost with its commands on standard input.
class CHost {
public:
    bool Start(const std::vector<std::string>& args, const std::string& errFile)
    {
        return m_child.Start(args, errFile);
    }
    void Stop() { m_child.Stop(); }

    // Runs the commands of one line; their output until the last one's result. False when hxhost did not
    // answer in time (it is then told to stop the run, as the IDE's user would close it).
    bool Run(const std::vector<std::string>& commands, std::vector<std::string>& lines, int ms = 30000)
    {
        lines.clear();
        std::string text;
        for (const std::string& c : commands)
            text += (text.empty() ? "" : "; ") + c;
        m_log.push_back(text);
        if (!m_child.Send(text + "\n"))
            return false;
        std::size_t nResults = 0;
        // A run prints its "Running...." lines on and on: the time limit is the whole answer's.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        auto left = [&] {
            return static_cast<int>(std::max<long long>(
                0,
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count()));
        };
        for (std::string line; m_child.ReadLine(line, left());) {
            lines.push_back(line);
            if (line.rfind("error: ", 0) == 0 ||
                (nResults < commands.size() && line.rfind(commands[nResults] + " = ", 0) == 0))
                ++nResults;
            if (nResults == commands.size())
                return true;
        }
        m_child.Signal(SIGINT);
        return false;
    }

    const std::vector<std::string>& Log() const { return m_log; }

private:
    CPipedChild m_child;
    std::vector<std::string> m_log;
};

// The bytes of one "mem" answer ("s:AAAA: hh ..." lines), -1 where none came.
std::vector<int> MemBytes(const std::vector<std::string>& lines, char space, unsigned from, unsigned count)
{
    std::vector<int> bytes(count, -1);
    for (const std::string& line : lines) {
        unsigned adr = 0;
        int used = 0;
        if (line.size() < 8 || line[0] != space || line[1] != ':' ||
            std::sscanf(line.c_str() + 2, "%x:%n", &adr, &used) != 1)
            continue;
        std::istringstream in(line.substr(2 + static_cast<std::size_t>(used)));
        for (unsigned b = 0; in >> std::hex >> b; ++adr)
            if (adr >= from && adr < from + count)
                bytes[adr - from] = static_cast<int>(b);
    }
    return bytes;
}

struct Breakpoint {
    unsigned adr = 0;
    unsigned count = 1;
    bool bEnabled = true;
};

enum class Caches { Off, On };

// One session: its seed decides every action.
class CSession {
public:
    CSession(const ChipFacts& chip, Caches caches, std::uint32_t seed, int nActions, bool bEcho)
        : m_chip(chip), m_caches(caches), m_rng(seed), m_seed(seed), m_nActions(nActions), m_bEcho(bEcho)
    {
    }

    // The differences found; empty when the session agreed with s51 throughout.
    std::vector<std::string> Play();
    int ActionsDone() const { return m_nDone; }
    std::string Transcript() const;

private:
    bool SetUp();
    void Act(int index);
    bool Compare(const std::string& what, const std::string& s51Commands, bool bGo = false);
    bool HostRun(const std::vector<std::string>& commands, std::vector<std::string>& lines);
    std::string S51Go(std::optional<unsigned> to);
    void TakeGo(const std::vector<std::string>& lines);
    void Differ(const std::string& text);
    unsigned Random(unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(m_rng); }
    unsigned LoopPc() { return m_loopPcs[Random(0, static_cast<unsigned>(m_loopPcs.size()) - 1)]; }
    Breakpoint* FindBp(unsigned adr);
    int ExpectedCode(unsigned adr) const;
    std::uint64_t BoardInstructions();

    const ChipFacts& m_chip;
    Caches m_caches;
    std::mt19937 m_rng;
    std::uint32_t m_seed;
    int m_nActions;
    bool m_bEcho;
    int m_nDone = 0;
    std::string m_work;
    std::unique_ptr<CSimBoards> m_pBoards;
    CS51 m_s51;
    CHost m_host;
    Program m_programs[2];
    int m_nProgram = 0;  // the one in flash
    bool m_bDownloaded = false;
    std::vector<unsigned> m_loopPcs;
    std::vector<Breakpoint> m_bps;
    View m_view;  // s51's, after the last action
    std::vector<std::string> m_differences;
    std::vector<std::string> m_actions;
    unsigned m_goStop = 0x10000;  // where s51's last run stopped
};

std::string CSession::Transcript() const
{
    std::string text = "session: chip " + std::string(m_chip.pszChip) + ", caches " +
        (m_caches == Caches::On ? "on" : "off") + ", seed " + std::to_string(m_seed) + "\n";
    text += "replay: HX_RANDOM_SEED=" + std::to_string(m_seed) + " HX_RANDOM_CHIP=" + m_chip.pszChip +
        " HX_RANDOM_CACHE=" + (m_caches == Caches::On ? "1" : "0") +
        " HX_RANDOM_ACTIONS=" + std::to_string(m_nActions) +
        " random_session_tests --gtest_filter=RandomSession.Seed\n";
    text += "hxhost, line by line:\n";
    for (const std::string& line : m_host.Log())
        text += "  " + line + "\n";
    return text;
}

void CSession::Differ(const std::string& text)
{
    std::string where = m_actions.empty() ? "set-up" : m_actions.back();
    m_differences.push_back("after action " + std::to_string(m_nDone) + " (" + where + "): " + text);
    if (m_bEcho)
        std::printf("DIFFERENCE %s\n", m_differences.back().c_str());
}

// kMasks[1]: after a download, the bytes of a write unit that the HEX file leaves out are zero.
int CSession::ExpectedCode(unsigned adr) const
{
    const Program& p = m_programs[m_nProgram];
    if (!m_bDownloaded || p.defined[adr] || m_chip.nWriteUnit < 2)
        return p.image[adr];
    const unsigned unit = adr - adr % m_chip.nWriteUnit;
    for (unsigned a = unit; a < unit + m_chip.nWriteUnit; ++a)
        if (p.defined[a & 0xFFFF])
            return 0x00;
    return p.image[adr];
}

Breakpoint* CSession::FindBp(unsigned adr)
{
    for (Breakpoint& bp : m_bps)
        if (bp.adr == adr)
            return &bp;
    return nullptr;
}

std::uint64_t CSession::BoardInstructions()
{
    const std::string status = m_pBoards->Ctl(0, "status");
    const auto at = status.find("instructions=");
    return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 13, nullptr, 10);
}

bool CSession::HostRun(const std::vector<std::string>& commands, std::vector<std::string>& lines)
{
    if (!m_host.Run(commands, lines)) {
        std::string last;
        for (std::size_t i = lines.size() > 6 ? lines.size() - 6 : 0; i < lines.size(); ++i)
            last += "\n    " + lines[i];
        Differ("hxhost gave no answer to '" + m_host.Log().back() + "' in time; its last lines:" + last);
        return false;
    }
    for (const std::string& line : lines) {
        if (line.rfind("box: ", 0) == 0 || line.rfind("error: ", 0) == 0 || line.find("(failed)") != std::string::npos)
            Differ("hxhost: " + line);
        // The disconnect's own notice may come after its result, with the connect that follows.
        if (line == "post: 5" && commands.front() != "disconnect" && commands.front() != "connect")
            Differ("the driver disconnected: " + line);
    }
    return true;
}

bool CSession::SetUp()
{
    m_work = "/tmp/hxrandom." + std::to_string(::getpid()) + "." + std::to_string(m_seed);
    fs::remove_all(m_work);
    fs::create_directories(m_work + "/tmp");
    fs::create_directories(m_work + "/state");
    fs::copy(kProject, m_work + "/demo", fs::copy_options::recursive);
    fs::remove(m_work + "/demo/Objects/demo_.ozd");
    const std::string hex = m_work + "/demo/Objects/demo.hex";
    if (!LoadProgram(hex, m_programs[0]) || !WriteVariant(m_programs[0], m_work + "/variant.hex") ||
        !LoadProgram(m_work + "/variant.hex", m_programs[1]))
        return false;
    fs::copy_file(hex, m_work + "/first.hex");
    m_programs[0].path = m_work + "/first.hex";

    m_pBoards = std::make_unique<CSimBoards>(
        std::vector<std::string>{ShippedProfile(m_chip.pszChip) + "\nsteps_per_poll = 200\n"}, SimLink::Socket);
    if (!m_pBoards->Ready())
        return false;
    m_pBoards->Ctl(0, "load " + m_programs[0].path);

    if (!m_s51.Start(m_programs[0].path, m_work + "/s51.err"))
        return false;
    // The main loop's instructions (those it runs again and again after the start-up code): where
    // breakpoints and gos go, so that every run comes back to them.
    std::vector<std::string> lines;
    std::string steps = "step 3000";
    for (int i = 0; i < 300; ++i)
        steps += "\nstep";
    if (!m_s51.Run(steps + "\nfill iram 0 0xff 0\nfill xram 0 0xffff 0\nreset", lines))
        return false;
    std::set<unsigned> pcs;
    for (const std::string& line : lines) {
        unsigned pc = 0;
        if (std::sscanf(line.c_str(), "Stop at 0x%x", &pc) == 1)
            pcs.insert(pc & 0xFFFF);
    }
    m_loopPcs.assign(pcs.begin(), pcs.end());
    if (m_loopPcs.size() < 5)
        return false;

    ::setenv("HALVORIN_BOARDS", m_pBoards->BoardList().c_str(), 1);
    ::setenv("TMPDIR", (m_work + "/tmp").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (m_work + "/state").c_str(), 1);
    ::setenv("HALVORIN_LANGID", "1033", 1);
    ::unsetenv("HALVORIN_UI_SCRIPT");
    std::vector<std::string> args = {HX_BIN_DIR "/hxhost", "--driver",       HX_DRIVER_DIR "/Halvorin.so",
                                     "--project",          m_work + "/demo", "--chip",
                                     m_chip.pszChip,       "--script",       "-"};
    if (m_caches == Caches::On)
        args.insert(args.end() - 2, {"--options", "-O1795"});  // code and data caches
    if (!m_host.Start(args, m_work + "/hxhost.err"))
        return false;
    if (!HostRun({"enum", "connect", "reset"}, lines))
        return false;
    return Compare("start", "reset\n" + kMonitor);
}

std::vector<std::string> CSession::Play()
{
    if (!SetUp()) {
        Differ("the session could not be set up");
    } else {
        for (int i = 0; i < m_nActions && m_differences.empty(); ++i) {
            Act(i);
            ++m_nDone;
        }
        std::vector<std::string> lines;
        if (m_differences.empty())
            HostRun({"disconnect"}, lines);
    }
    m_host.Stop();
    m_pBoards.reset();
    if (m_differences.empty())
        fs::remove_all(m_work);
    return m_differences;
}

// A line of s51's "info breakpoints" for a fetch breakpoint ("2   fetch      keep 3     2     0x000185 ..."):
// its number, the passes it has left (Cnt) and its address.
bool FetchBreakLine(const std::string& line, unsigned& nr, unsigned& cnt, unsigned& adr)
{
    unsigned hit = 0;
    char type[16], disp[16];
    if (std::sscanf(line.c_str(), "%u %15s %15s %u %u 0x%x", &nr, type, disp, &hit, &cnt, &adr) != 6 ||
        std::string(type) != "fetch")
        return false;
    adr &= 0xFFFF;
    return true;
}

// s51 commands one after the other; either may be none.
std::string Then(const std::string& first, const std::string& next)
{
    return first.empty() || next.empty() ? first + next : first + "\n" + next;
}

// A run on s51 as the driver runs the target: to `to` or the first enabled breakpoint whose pass count is
// used up. Every breakpoint is set in s51 with the passes it has left; s51 counts the passes of each
// ("info breakpoints"), and TakeGo takes them off the counts, as the driver does: a breakpoint stops at
// its last pass and keeps a count of 1.
// kMasks[3]: the board's break opcodes are seen by the program's MOVCs. An event breakpoint on each
// placed address stops s51 after any read of it, an instruction fetch too; after a MOVC the break opcode
// goes into A, and the run goes on. Returns the commands that finish the halt.
std::string CSession::S51Go(std::optional<unsigned> to)
{
    const std::string finish = kMonitor + "\ninfo breakpoints\ndelete";
    std::string text = "delete";
    std::set<unsigned> placed;
    for (const Breakpoint& bp : m_bps)
        if (bp.bEnabled) {
            text += "\nbreak 0x" + Hex(bp.adr, 4) + " " + std::to_string(bp.count);
            placed.insert(bp.adr);
        }
    if (to) {
        text += "\nbreak 0x" + Hex(*to, 4);
        placed.insert(*to);
    }
    for (unsigned adr : placed)
        text += "\nbreak rom r 0x" + Hex(adr, 4);
    m_goStop = 0x10000;
    std::vector<std::string> lines;
    // Each round ends at a breakpoint, or at a read of a placed address: a run passes each one a few
    // times at most before one of them stops it.
    for (int round = 0; round < 200 && m_s51.Run(Then(text, "run"), lines); ++round) {
        text.clear();
        bool bEvent = false;
        bool bMovc = false;
        for (const std::string& line : lines) {
            std::sscanf(line.c_str(), "Stop at 0x%x", &m_goStop);
            if (line.rfind("Stop at ", 0) == 0)
                bEvent = line.find("Event break") != std::string::npos;
            // "Event `read' at rom[0x185]: 0x176 0x0176 93 MOVC A,@A+DPTR": the address read, then the
            // instruction's; a fetch of the MOVC's own opcode is no read of its operand.
            unsigned adr = 0, pc = 0;
            if (std::sscanf(line.c_str(), "Event `read' at rom[0x%x]: 0x%x", &adr, &pc) == 2)
                bMovc = adr != pc && line.find("MOVC") != std::string::npos;
        }
        if (!bEvent)
            return finish;
        if (bMovc)
            text = "set mem sfr 0xe0 0xa5";
        // s51 starts its next run past a breakpoint at its PC without counting it, where the board halts
        // on it: the target ends the run, and a breakpoint's pass is counted here.
        if (!placed.count(m_goStop))
            continue;
        if (to && m_goStop == *to)
            return Then(text, finish);
        std::vector<std::string> info;
        if (!m_s51.Run(Then(text, "info breakpoints"), info))
            break;
        text.clear();
        for (const std::string& line : info) {
            unsigned nr = 0, cnt = 0, adr = 0;
            if (!FetchBreakLine(line, nr, cnt, adr) || adr != m_goStop)
                continue;
            if (cnt <= 1)
                return finish;
            text = "delete " + std::to_string(nr) + "\nbreak 0x" + Hex(m_goStop, 4) + " " + std::to_string(cnt - 1);
        }
    }
    Differ("s51 did not end its run");
    return finish;
}

void CSession::TakeGo(const std::vector<std::string>& lines)
{
    // s51's count ("Cnt") is the passes left before the breakpoint stops; it starts anew at one that did.
    for (const std::string& line : lines) {
        unsigned nr = 0, cnt = 0, adr = 0;
        if (!FetchBreakLine(line, nr, cnt, adr))
            continue;
        if (Breakpoint* bp = FindBp(adr); bp && bp->bEnabled)
            bp->count = adr == (m_goStop & 0xFFFF) ? 1 : std::max(1u, cnt);
    }
}

// The user's view through the driver against s51's, after the s51 commands that match the action.
bool CSession::Compare(const std::string& what, const std::string& s51Commands, bool bGo)
{
    View s;
    std::vector<std::string> s51Lines;
    if (!m_s51.Look(s51Commands, m_chip, s, s51Lines)) {
        Differ("s51 did not answer (" + what + ")");
        return false;
    }
    if (bGo)
        TakeGo(s51Lines);
    std::vector<std::string> cmds = {"regs",         "mem d:0 0x80", "mem i:0x80 0x80", "mem s:0x81 3", "mem s:0x90 1",
                                     "mem s:0xD0 1", "mem s:0xE0 1", "mem s:0xF0 1",    "bp list"};
    const unsigned nX = m_chip.nXdataEnd - m_chip.nXdataLow;
    if (nX)
        cmds.push_back("mem x:0x" + Hex(m_chip.nXdataLow, 4) + " 0x" + Hex(nX, 4));
    std::vector<std::string> lines;
    if (!HostRun(cmds, lines))
        return false;
    std::string expectedBps;
    for (const Breakpoint& bp : m_bps)
        expectedBps += (expectedBps.empty() ? "" : " ") + Hex(bp.adr, 4) + "/" + std::to_string(bp.count);
    const auto bps = e2e::After(lines, "bp list = ");
    if (bps.size() != 1 || bps[0] != (expectedBps.empty() ? "-" : expectedBps))
        Differ("breakpoints: driver " + (bps.empty() ? std::string("?") : bps[0]) + ", expected " + expectedBps);
    const auto regs = e2e::After(lines, "regs = ");
    const std::string hostRegs = regs.empty() ? "?" : regs[0];
    if (hostRegs != s.regs)
        Differ("registers: driver " + hostRegs + ", s51 " + s.regs);
    const unsigned sp = static_cast<unsigned>(s.sfr[0x81]) & 0xFF;
    m_s51.NoteSp(sp);
    // kMasks[0]: the monitor's bytes above SP
    auto masked = [&](unsigned a) { return a > sp && a <= std::min(0xFFu, m_s51.MaxSp() + 3); };
    const std::vector<int> d = MemBytes(lines, 'd', 0, 0x80);
    const std::vector<int> i = MemBytes(lines, 'i', 0x80, 0x80);
    std::string iramDiff;
    for (unsigned a = 0; a < 256; ++a) {
        const int host = a < 0x80 ? d[a] : i[a - 0x80];
        if (host != s.iram[a] && !masked(a))
            iramDiff += " " + Hex(a, 2) + ":" + (host < 0 ? "--" : Hex(static_cast<unsigned>(host), 2)) + "/" +
                (s.iram[a] < 0 ? "--" : Hex(static_cast<unsigned>(s.iram[a]), 2));
    }
    if (!iramDiff.empty())
        Differ("IRAM (address:driver/s51):" + iramDiff);
    std::string sfrDiff;
    for (unsigned a : kSfrs) {
        const int host = MemBytes(lines, 's', a, 1)[0];
        if (host != s.sfr[a])
            sfrDiff += " " + Hex(a, 2) + ":" + (host < 0 ? "--" : Hex(static_cast<unsigned>(host), 2)) + "/" +
                Hex(static_cast<unsigned>(s.sfr[a]) & 0xFF, 2);
    }
    if (!sfrDiff.empty())
        Differ("SFR (address:driver/s51):" + sfrDiff);
    if (nX) {
        const std::vector<int> x = MemBytes(lines, 'x', m_chip.nXdataLow, nX);
        std::string xDiff;
        for (unsigned a = 0; a < nX; ++a)
            if (x[a] != s.xdata[a])
                xDiff += " " + Hex(m_chip.nXdataLow + a, 4) + ":" +
                    (x[a] < 0 ? "--" : Hex(static_cast<unsigned>(x[a]), 2)) + "/" +
                    (s.xdata[a] < 0 ? "--" : Hex(static_cast<unsigned>(s.xdata[a]), 2));
        if (!xDiff.empty())
            Differ("XDATA (address:driver/s51):" + xDiff);
    }
    m_view = s;
    return true;
}

void CSession::Act(int index)
{
    (void)index;
    std::vector<std::string> lines;
    const unsigned pc = m_view.pc;
    const unsigned sp = static_cast<unsigned>(m_view.sfr[0x81]) & 0xFF;
    const unsigned kind = Random(0, 99);
    auto enabled = [&] { return std::count_if(m_bps.begin(), m_bps.end(), [](auto& b) { return b.bEnabled; }); };
    auto act = [&](const std::string& text) {
        m_actions.push_back(text);
        if (m_bEcho)
            std::printf("action %d: %s\n", m_nDone + 1, text.c_str());
    };
    if (kind < 14) {  // steps
        const unsigned n = Random(1, 4);
        act("step " + std::to_string(n));
        if (HostRun({"step " + std::to_string(n)}, lines))
            Compare("step", S51Steps(n));
    } else if (kind < 20) {  // step over: a call runs to the instruction after it
        const std::uint8_t op = m_programs[m_nProgram].image[pc];
        const unsigned len = op == 0x12 ? 3 : (op & 0x1F) == 0x11 ? 2 : 0;
        if (len && !FindBp((pc + len) & 0xFFFF)) {
            const unsigned to = (pc + len) & 0xFFFF;
            act("step over (go 0x" + Hex(to, 4) + ")");
            if (HostRun({"go 0x" + Hex(to, 4)}, lines))
                Compare("step over", S51Go(to), true);
        } else {
            act("step over (step)");
            if (HostRun({"step"}, lines))
                Compare("step", S51Steps(1));
        }
    } else if (kind < 32 && enabled() > 0) {  // go to a breakpoint
        act("go");
        if (HostRun({"go"}, lines))
            Compare("go", S51Go(std::nullopt), true);
    } else if (kind < 38) {  // go to an address
        unsigned to = LoopPc();
        if (FindBp(to)) {
            act("step");
            if (HostRun({"step"}, lines))
                Compare("step", S51Steps(1));
            return;
        }
        act("go 0x" + Hex(to, 4));
        if (HostRun({"go 0x" + Hex(to, 4)}, lines))
            Compare("go to address", S51Go(to), true);
    } else if (kind < 44) {   // a run the user stops
        if (enabled() > 0) {  // a run that stops by itself: the user first disables the breakpoints
            for (Breakpoint& b : m_bps)
                if (b.bEnabled) {
                    act("bp disable 0x" + Hex(b.adr, 4));
                    b.bEnabled = false;
                    HostRun({"bp disable 0x" + Hex(b.adr, 4)}, lines);
                }
            return;
        }
        const unsigned ms = Random(5, 80);
        act("stop-after " + std::to_string(ms) + "; go");
        const std::uint64_t before = BoardInstructions();
        if (!HostRun({"stop-after " + std::to_string(ms), "go"}, lines))
            return;
        const std::uint64_t n = BoardInstructions() - before;
        Compare("run stopped after " + std::to_string(n) + " instructions",
                (n ? "step " + std::to_string(n) + "\n" : std::string()) + kMonitor);
    } else if (kind < 48) {  // reset
        act("reset");
        if (HostRun({"reset"}, lines))
            Compare("reset", "reset\n" + kMonitor);
    } else if (kind < 56) {  // breakpoints set, disabled, enabled, removed
        const unsigned what = Random(0, 3);
        if (what == 0 || m_bps.empty()) {
            const unsigned adr = LoopPc();
            if (FindBp(adr) || m_bps.size() >= 4)
                return;
            const unsigned count = Random(1, 4);
            const std::string cmd = "bp add 0x" + Hex(adr, 4) + (count > 1 ? " " + std::to_string(count) : "");
            act(cmd);
            m_bps.push_back({adr, count, true});
            HostRun({cmd}, lines);
        } else {
            Breakpoint& bp = m_bps[Random(0, static_cast<unsigned>(m_bps.size()) - 1)];
            const std::string verb = what == 1 ? "del" : bp.bEnabled ? "disable" : "enable";
            const std::string cmd = "bp " + verb + " 0x" + Hex(bp.adr, 4);
            act(cmd);
            HostRun({cmd}, lines);
            if (what == 1)
                m_bps.erase(m_bps.begin() + (&bp - m_bps.data()));
            else
                bp.bEnabled = !bp.bEnabled;
        }
    } else if (kind < 68) {  // IRAM writes, registers and banks included; the live stack is left alone
        unsigned adr = Random(0, 1) ? Random(0x00, 0x1F) : Random(0x08, 0xFF);
        const unsigned n = Random(1, 3);
        if (adr + n > 0x100 || (adr + n > 0x09 && adr <= sp))
            adr = Random(0, 1) ? Random(0, 0x09 - n) : std::min(0x100 - n, sp + 1 + Random(0, 8));
        std::string bytes, s51;
        for (unsigned k = 0; k < n; ++k) {
            const unsigned b = Random(0, 255);
            bytes += " " + Hex(b, 2);
            s51 += (s51.empty() ? "" : "\n") + std::string("set mem iram 0x") + Hex(adr + k, 2) + " 0x" + Hex(b, 2);
        }
        const std::string space = adr + n <= 0x80 && Random(0, 1) ? "d" : "i";  // d: 0x80 on is SFR
        const std::string cmd = "write " + space + ":0x" + Hex(adr, 2) + bytes;
        act(cmd);
        if (HostRun({cmd}, lines))
            Compare("write", s51);
    } else if (kind < 72) {  // SFR writes: ACC, B, PSW, DPTR, P1
        static const unsigned kWritable[] = {0xE0, 0xF0, 0xD0, 0x82, 0x83, 0x90};
        const unsigned adr = kWritable[Random(0, 5)];
        unsigned b = Random(0, 255);
        if (adr == 0xD0)
            b &= ~0x18u;  // bank 0: the program's stack lies on banks 1 and 2
        const std::string cmd = "write s:0x" + Hex(adr, 2) + " " + Hex(b, 2);
        // PSW's parity bit is the parity of ACC whatever is written; s51 keeps a written one until the
        // next instruction.
        const unsigned acc = static_cast<unsigned>(m_view.sfr[0xE0]) & 0xFF;
        const unsigned s51Value = adr == 0xD0 ? (b & ~1u) | (std::popcount(acc) & 1u) : b;
        act(cmd);
        if (HostRun({cmd}, lines))
            Compare("write", "set mem sfr 0x" + Hex(adr, 2) + " 0x" + Hex(s51Value, 2));
    } else if (kind < 76) {  // registers, as the IDE's command line and its register window change them
        const unsigned bank = static_cast<unsigned>(m_view.sfr[0xD0]) & 0x18;
        const unsigned psw = static_cast<unsigned>(m_view.sfr[0xD0]) & 0xFF;
        // s51 keeps the parity bit written to PSW; an 8051 keeps the parity of ACC (as the SFR writes above).
        const unsigned parity = std::popcount(static_cast<unsigned>(m_view.sfr[0xE0]) & 0xFF) & 1u;
        const unsigned v = Random(0, 255);
        auto sfr = [](unsigned adr, unsigned b) { return "set mem sfr 0x" + Hex(adr, 2) + " 0x" + Hex(b & 0xFF, 2); };
        std::string cmd, s51;
        switch (Random(0, 5)) {
        case 0:
        case 1: {  // R0-R7 of the bank in use
            const unsigned n = Random(0, 7);
            cmd = std::string(Random(0, 1) ? "reg view r" : "reg r") + std::to_string(n) + " 0x" + Hex(v, 2);
            s51 = "set mem iram 0x" + Hex(bank + n, 2) + " 0x" + Hex(v, 2);
            break;
        }
        case 2: {  // ACC and B
            const bool bAcc = Random(0, 2) != 0;
            cmd = bAcc ? std::string(Random(0, 1) ? "reg view a" : "reg a") + " 0x" + Hex(v, 2)
                       : "reg view b 0x" + Hex(v, 2);
            s51 = sfr(bAcc ? 0xE0 : 0xF0, v);
            break;
        }
        case 3: {  // DPTR
            const unsigned w = Random(0, 0xFFFF);
            cmd = std::string(Random(0, 1) ? "reg view dptr0" : "reg dptr") + " 0x" + Hex(w, 4);
            s51 = sfr(0x82, w) + "\n" + sfr(0x83, w >> 8);
            break;
        }
        case 4: {  // PSW whole, in bank 0: the program's stack lies on banks 1 and 2
            const unsigned b = v & ~0x18u;
            cmd = "reg view psw 0x" + Hex(b, 2);
            s51 = sfr(0xD0, (b & ~1u) | parity);
            break;
        }
        default: {  // one of PSW's flags
            static const struct {
                const char* pszName;
                unsigned bit;
            } kFlags[] = {{"cy", 7}, {"ac", 6}, {"f0", 5}, {"ov", 2}, {"f1", 1}};
            const auto& f = kFlags[Random(0, 4)];
            const unsigned b = v & 1;
            cmd = std::string("reg view ") + f.pszName + " " + std::to_string(b);
            s51 = sfr(0xD0, (((psw & ~(1u << f.bit)) | (b << f.bit)) & ~1u) | parity);
            break;
        }
        }
        act(cmd);
        if (HostRun({cmd}, lines))
            Compare("register write", s51);
    } else if (kind < 82) {  // XDATA writes
        if (m_chip.nXdataEnd == m_chip.nXdataLow)
            return;
        const unsigned n = Random(1, 4);
        const unsigned adr = Random(m_chip.nXdataLow, m_chip.nXdataEnd - n);
        std::string bytes, s51;
        for (unsigned k = 0; k < n; ++k) {
            const unsigned b = Random(0, 255);
            bytes += " " + Hex(b, 2);
            s51 += (s51.empty() ? "" : "\n") + std::string("set mem xram 0x") + Hex(adr + k, 4) + " 0x" + Hex(b, 2);
        }
        const std::string cmd = "write x:0x" + Hex(adr, 4) + bytes;
        act(cmd);
        if (HostRun({cmd}, lines))
            Compare("write", s51);
    } else if (kind < 90) {  // code reads, at the end of flash too
        const bool bEdge = Random(0, 3) == 0;
        const unsigned n = Random(1, 8);
        const unsigned adr = bEdge ? m_chip.nFlash - Random(0, 4) : Random(0, 0x1F0);
        const std::string cmd = "mem c:0x" + Hex(adr, 4) + " " + std::to_string(n);
        act(cmd);
        if (!m_host.Run({cmd}, lines)) {
            Differ("hxhost gave no answer to " + cmd);
            return;
        }
        const bool bFailed = !e2e::After(lines, cmd + " = ").empty() &&
            e2e::After(lines, cmd + " = ")[0].find("(failed)") != std::string::npos;
        if (adr + n > m_chip.nFlash) {
            if (!bFailed)
                Differ(cmd + " crosses the end of flash and answered done");
        } else if (bFailed) {
            Differ(cmd + " failed");
        } else if (adr + n <= m_chip.nFlash - 0x10) {
            const std::vector<int> got = MemBytes(lines, 'c', adr, n);
            for (unsigned k = 0; k < n; ++k)
                if (got[k] != ExpectedCode(adr + k) && !InDebugVector(adr + k)) {
                    Differ("code at " + Hex(adr + k, 4) + ": driver " +
                           (got[k] < 0 ? "--" : Hex(static_cast<unsigned>(got[k]), 2)) + ", program " +
                           Hex(static_cast<unsigned>(ExpectedCode(adr + k)), 2));
                    break;
                }
        }
    } else if (kind < 95) {  // disconnect and connect
        act("disconnect; connect");
        const std::uint64_t before = BoardInstructions();
        if (HostRun({"disconnect"}, lines) && HostRun({"connect"}, lines))
            Compare("connect", FreeRun(BoardInstructions() - before) + "\nreset\n" + kMonitor);
    } else {  // download the other program, then connect to it
        m_nProgram = 1 - m_nProgram;
        m_bDownloaded = true;
        fs::copy_file(m_programs[m_nProgram].path, m_work + "/demo/Objects/demo.hex",
                      fs::copy_options::overwrite_existing);
        // The IDE downloads through a connection of its own, made after the program was built.
        act(std::string("disconnect; connect; download (") + (m_nProgram ? "variant" : "first") + " program); connect");
        const std::uint64_t before = BoardInstructions();
        if (HostRun({"disconnect"}, lines) && HostRun({"connect"}, lines) && HostRun({"download"}, lines) &&
            HostRun({"connect"}, lines))
            Compare("download",
                    FreeRun(BoardInstructions() - before) + "\nreset\n" + kMonitor + "\nfile \"" +
                        m_programs[m_nProgram].path + "\"\nreset\n" + kMonitor);
    }
}

struct Totals {
    int sessions = 0;
    long actions = 0;
    int failed = 0;
};

// One session; its transcript and differences reported as a test failure.
void PlaySession(const ChipFacts& chip, Caches caches, std::uint32_t seed, int nActions, bool bEcho, Totals& totals)
{
    CSession session(chip, caches, seed, nActions, bEcho);
    const std::vector<std::string> differences = session.Play();
    ++totals.sessions;
    totals.actions += session.ActionsDone();
    if (differences.empty())
        return;
    ++totals.failed;
    std::string text = session.Transcript();
    for (const std::string& d : differences)
        text += "difference " + d + "\n";
    ADD_FAILURE() << text;
}

int ActionsPerSession() { return static_cast<int>(EnvNumber("HX_RANDOM_ACTIONS", 50)); }

// The fixed set: seeds per chip, caches off and on. Seeds that found a fault stay here.
struct FixedCase {
    const char* pszChip;
    Caches caches;
    std::uint32_t seed;
};

class RandomSessionFixed : public ::testing::TestWithParam<FixedCase> { };

TEST_P(RandomSessionFixed, AgreesWithS51)
{
    ASSERT_TRUE(testtool::NeedTool("s51"));
    Totals totals;
    PlaySession(*FindChip(GetParam().pszChip), GetParam().caches, GetParam().seed, ActionsPerSession(), false, totals);
}

std::vector<FixedCase> FixedCases()
{
    std::vector<FixedCase> cases;
    for (const ChipFacts& chip : kChips)
        for (Caches caches : {Caches::Off, Caches::On})
            for (std::uint32_t seed : {1u, 2u, 3u})
                cases.push_back({chip.pszChip, caches, seed});
    // Seeds that found a fault. Three found theirs before register writes joined the actions, which
    // changed their sessions from the first one on; those faults have cases of their own in the target
    // and e2e tests, and the seeds stay as sessions.
    cases.push_back({"OZ51F20", Caches::Off, 1002});  // (IRAM 0x1B written, lost at the next connect)
    cases.push_back({"OZ51F20", Caches::Off, 1012});  // (a write to ACC left PSW's parity bit behind)
    cases.push_back({"OZ51F20", Caches::On, 1009});   // a step after a go to an address: "did not carry out"
    cases.push_back({"OZ51F40", Caches::Off, 1004});  // R0 and IRAM after a reset that followed a go
    cases.push_back({"OZ51F60", Caches::On, 1013});   // (code read at the end of flash answered done)
    cases.push_back({"OZ51F60", Caches::On, 1139});   // a MOVC of a breakpoint's address during a run
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSessionFixed, ::testing::ValuesIn(FixedCases()),
                         [](const ::testing::TestParamInfo<FixedCase>& info) {
                             return std::string(info.param.pszChip) +
                                 (info.param.caches == Caches::On ? "_cached_" : "_uncached_") +
                                 std::to_string(info.param.seed);
                         });

// One case's session: the sample project in a folder of its own, an OZ51F20 board with its program, and
// hxhost taking commands as they come.
class RandomSessionCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/hxcase-XXXXXX";
        ASSERT_TRUE(::mkdtemp(tmpl));
        m_strWork = tmpl;
        fs::copy(kProject, m_strWork + "/demo", fs::copy_options::recursive);
        fs::create_directories(m_strWork + "/tmp");
        m_pBoards = std::make_unique<CSimBoards>(std::vector<std::string>{ShippedProfile("OZ51F20")});
        ASSERT_TRUE(m_pBoards->Ready());
        m_pBoards->Ctl(0, "load " + m_strWork + "/demo/Objects/demo.hex");
        ::setenv("HALVORIN_BOARDS", m_pBoards->BoardList().c_str(), 1);
        ::setenv("TMPDIR", (m_strWork + "/tmp").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (m_strWork + "/tmp").c_str(), 1);
        ::setenv("HALVORIN_LANGID", "1033", 1);
        ASSERT_TRUE(m_Host.Start({HX_BIN_DIR "/hxhost", "--driver", HX_DRIVER_DIR "/Halvorin.so", "--project",
                                  m_strWork + "/demo", "--chip", "OZ51F20", "--script", "-"},
                                 m_strWork + "/hxhost.err"));
    }
    void TearDown() override
    {
        m_Host.Stop();
        m_pBoards.reset();
        if (!m_strWork.empty())
            fs::remove_all(m_strWork);
    }

    std::string m_strWork;
    std::unique_ptr<CSimBoards> m_pBoards;
    CHost m_Host;
};

// A go to an address halts on a break opcode there, and the board reports the PC past it. A step of the
// one-byte instruction the break displaced ends at that same PC; when the instruction changes nothing the
// status block shows (MOVX @DPTR,A), the halt looks like the one before, and the step is still a step.
TEST_F(RandomSessionCase, StepAfterAGoToAnAddressOfAOneByteInstruction)
{
    std::vector<std::string> lines;
    ASSERT_TRUE(m_Host.Run({"enum", "connect", "reset", "go 0x01A2", "step", "regs"}, lines));
    for (const std::string& line : lines)
        EXPECT_TRUE(line.rfind("box: ", 0) != 0 && line.find("(failed)") == std::string::npos) << line;
    EXPECT_TRUE(e2e::Contains(lines, "out: Step..PC=01A3..")) << ::testing::PrintToString(lines);
}

// A program built again after the connect is not what the connect prepared: the download refuses with
// the reason instead of writing the old program and saying it programmed; the next connect downloads it.
TEST_F(RandomSessionCase, DownloadAfterTheHexFileChangedRefusesUntilTheNextConnect)
{
    std::vector<std::string> lines;
    ASSERT_TRUE(m_Host.Run({"enum", "connect"}, lines));
    fs::copy_file(HX_SOURCE_DIR "/testdata/programs/arith.hex", m_strWork + "/demo/Objects/demo.hex",
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(m_Host.Run({"download"}, lines));
    EXPECT_FALSE(e2e::Contains(lines, "download = 0 0")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("HEX file changed since the connect") != std::string::npos;
    })) << ::testing::PrintToString(lines);
    EXPECT_NE("\x75\x08\xC8\x75", m_pBoards->Ctl(0, "dump code 0x159 4"));
    ASSERT_TRUE(m_Host.Run({"connect", "download"}, lines));
    EXPECT_TRUE(e2e::Contains(lines, "download = 0 0")) << ::testing::PrintToString(lines);
    EXPECT_EQ("\x75\x08\xC8\x75", m_pBoards->Ctl(0, "dump code 0x159 4"));
}

// The user presses stop while the run shows; on a loaded machine the go that follows the stop's scheduling
// may begin well after the stop was due. The stop still stops that run: hxhost times it from the run's
// start, and the driver drops only a stop that comes while nothing runs.
TEST_F(RandomSessionCase, AStopScheduledBeforeALateGoStopsThatGo)
{
    std::vector<std::string> lines;
    ASSERT_TRUE(m_Host.Run({"enum", "connect", "reset", "stop-after 5"}, lines));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(m_Host.Run({"go"}, lines, 10000)) << "the run was not stopped";
    EXPECT_TRUE(e2e::Contains(lines, "stop: 1")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(e2e::Contains(lines, "go = 0")) << ::testing::PrintToString(lines);
}

// One seed, replayed with its actions printed (HX_RANDOM_SEED, HX_RANDOM_CHIP, HX_RANDOM_CACHE).
TEST(RandomSession, Seed)
{
    if (EnvText("HX_RANDOM_SEED").empty())
        GTEST_SKIP() << "HX_RANDOM_SEED names the session to replay";
    const ChipFacts* pChip = FindChip(EnvText("HX_RANDOM_CHIP", "OZ51F20"));
    ASSERT_TRUE(pChip);
    Totals totals;
    PlaySession(*pChip, EnvNumber("HX_RANDOM_CACHE", 0) ? Caches::On : Caches::Off,
                static_cast<std::uint32_t>(EnvNumber("HX_RANDOM_SEED", 0)), ActionsPerSession(), true, totals);
}

// A range of sessions for the long run (HX_RANDOM_FIRST, HX_RANDOM_COUNT, HX_RANDOM_CHIP); caches
// alternate with the seed. Ends with one line of figures.
TEST(RandomSession, Range)
{
    if (EnvText("HX_RANDOM_COUNT").empty())
        GTEST_SKIP() << "HX_RANDOM_FIRST and HX_RANDOM_COUNT name the sessions to run";
    const ChipFacts* pChip = FindChip(EnvText("HX_RANDOM_CHIP", "OZ51F20"));
    ASSERT_TRUE(pChip);
    const long first = EnvNumber("HX_RANDOM_FIRST", 1000);
    const long count = EnvNumber("HX_RANDOM_COUNT", 0);
    Totals totals;
    for (long seed = first; seed < first + count; ++seed)
        PlaySession(*pChip, seed % 2 ? Caches::On : Caches::Off, static_cast<std::uint32_t>(seed), ActionsPerSession(),
                    false, totals);
    std::printf("random sessions: chip %s, sessions %d, actions %ld, sessions with differences %d\n", pChip->pszChip,
                totals.sessions, totals.actions, totals.failed);
}

}  // namespace
