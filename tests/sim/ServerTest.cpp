// pomra-sim as a program: sockets, client mode, start-up refusals and clean shut-down.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/ChildProcess.h"
#include "sim/board/Wire.h"

namespace {

namespace fs = std::filesystem;
using sim::wire::UniqueFd;

// HX_BIN_DIR comes from the build, so the tests run the freshly built program.
const std::string kSim = std::string(HX_BIN_DIR) + "/pomra-sim";
// The identity (its first 8 characters, as INQUIRY answers) of the sample chip's (OZ51F20) board, which
// pomra-sim serves without --profile.
const std::string kSampleBoard = "POMRA-51";

// A fresh directory per test from mkdtemp, so socket and profile paths never collide between
// tests; the destructor removes it and ignores removal errors.
struct PrivateDir {
    fs::path path;
    PrivateDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "pomra-sim-test-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~PrivateDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Joins a name onto the directory and returns it as a string, as the command-line arguments
    // need.
    std::string operator/(const char* name) const { return (path / name).string(); }
};

// exit is the exit code, or 128 plus the signal number for a child ended by a signal, as wait()
// fills it.
struct Result {
    int exit = -1;
    std::string out, err;
};

// Reads a pipe to its end (or, with `untilLine`, to that line) with a generous hang guard.
std::string Drain(int fd, const std::string& untilLine = {})
{
    // With untilLine, stops once that line and its newline are in the text, leaving later output
    // unread in the pipe; otherwise reads to end of file. Twenty seconds without data, a read
    // error or end of file also end it with what was read.
    std::string text;
    char buf[4096];
    for (;;) {
        if (!untilLine.empty() && text.find(untilLine + "\n") != std::string::npos)
            break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0)
            break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

class Process {
public:
    // Both pipes are close-on-exec; the write ends are handed to SpawnTiedChild as descriptors 1
    // and 2, while the object keeps only the read ends. If either pipe fails, m_pid stays -1 and
    // the destructor signals nothing.
    explicit Process(const std::vector<std::string>& args)
    {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        m_out.reset(out[0]);
        UniqueFd outWrite(out[1]);
        if (pipe2(err, O_CLOEXEC) != 0)
            return;
        m_err.reset(err[0]);
        UniqueFd errWrite(err[1]);
        std::vector<std::string> argv{kSim};
        argv.insert(argv.end(), args.begin(), args.end());
        m_pid = testproc::SpawnTiedChild(argv, {{outWrite.get(), 1}, {errWrite.get(), 2}});
    }
    // A child still running is killed and reaped; wait() and endsWithin set m_pid to -1 once they
    // reap it, so a reaped pid is never signalled.
    ~Process()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Must come before reading the addresses it names: it keeps the output up to the ready line
    // for started() and leaves the rest in the pipe for wait().
    bool ready()
    {
        m_started = Drain(m_out.get(), "pomra-sim: ready");
        return m_started.find("pomra-sim: ready") != std::string::npos;
    }
    // What the program printed up to its ready line.
    const std::string& started() const { return m_started; }
    // Reads standard output to its end and then standard error, then reaps the child; when
    // endsWithin already reaped it, the status it stored is used. A SIGTERM death gives 128 + 15 =
    // 143.
    Result wait()
    {
        Result r;
        r.out = Drain(m_out.get());
        r.err = Drain(m_err.get());
        int status = m_status;
        if (m_pid > 0)
            waitpid(m_pid, &status, 0);
        m_pid = -1;
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return r;
    }
    // Whether the program ends within `ms` on its own; wait() then tells how.
    bool endsWithin(int ms)
    {
        for (int waited = 0; waited < ms; waited += 10) {
            if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            usleep(10000);
        }
        return false;
    }
    void signal(int sig) { kill(m_pid, sig); }

private:
    pid_t m_pid = -1;
    int m_status = 0;
    UniqueFd m_out, m_err;
    std::string m_started;
};

// Runs one program to completion; the temporary's wait() reaps it before the destructor runs, so
// nothing is killed.
Result RunSim(const std::vector<std::string>& args) { return Process(args).wait(); }

// status stays 0xFF unless an answer header sets it.
struct WireAnswer {
    std::uint8_t status = 0xFF;
    std::vector<std::uint8_t> data;
};

// The 32-byte request is the magic "PXQ1", the 16-byte command block at 4, the direction at 20,
// the length at 24 and 1000 at 28. The 12-byte answer header carries "PXA1", the status at 4 and
// the payload length at 8, then the payload. A short read or write or a wrong magic gives false.
bool Exchange(int fd, std::array<std::uint8_t, 16> cdb, std::uint8_t dir, std::uint32_t len, WireAnswer& a)
{
    std::uint8_t req[32] = {'P', 'X', 'Q', '1'};
    std::memcpy(req + 4, cdb.data(), 16);
    req[20] = dir;
    sim::wire::PutU32(req + 24, len);
    sim::wire::PutU32(req + 28, 1000);
    std::uint8_t head[12];
    if (!sim::wire::WriteFull(fd, req, sizeof req) || !sim::wire::ReadFull(fd, head, sizeof head))
        return false;
    a.status = head[4];
    a.data.resize(sim::wire::GetU32(head + 8));
    return std::memcmp(head, "PXA1", 4) == 0 &&
        (a.data.empty() || sim::wire::ReadFull(fd, a.data.data(), a.data.size()));
}

// Takes the 8 characters at bytes 36 to 43 of a 56-byte answer; "<no answer>" on any failure, so a
// failed EXPECT_EQ shows why.
std::string Identity(const std::string& socket)
{
    UniqueFd fd(sim::wire::Connect(socket));
    WireAnswer a;
    if (!Exchange(fd.get(), {0x12, 0, 0, 0, 56}, 1, 56, a) || a.status != 0)
        return "<no answer>";
    return std::string(a.data.begin() + 36, a.data.begin() + 44);
}

TEST(PomraSim, ServesSeveralBoardsAndQuitsCleanlyOnSigterm)
{
    PrivateDir dir;
    const std::string profile = dir / "second.profile";
    std::ofstream(profile) << "# second board\nidentity = SECOND-B\nchip_id = 0x123456\n";
    Process sim({"--socket", dir / "a.sock", "--load", std::string(HX_SOURCE_DIR) + "/testdata/programs/sort.hex",
                 "--socket", dir / "b.sock", "--profile", profile});
    ASSERT_TRUE(sim.ready());
    EXPECT_EQ(Identity(dir / "a.sock"), kSampleBoard);
    EXPECT_EQ(Identity(dir / "b.sock"), "SECOND-B");
    // The socket must give no access to other users.
    EXPECT_EQ((fs::status(dir / "a.sock").permissions() & fs::perms::others_all), fs::perms::none);

    UniqueFd fd(sim::wire::Connect(dir / "a.sock"));
    std::uint32_t status = 1;
    std::string body;
    ASSERT_TRUE(sim::wire::SendControl(fd.get(), "dump code 0 3", status, body));
    // The control body holds raw bytes, not the hex text client mode prints.
    EXPECT_EQ(body, std::string("\x02\x01\x00", 3)) << "the loaded program";
    ASSERT_TRUE(sim::wire::SendControl(fd.get(), "dump nvr 0 3", status, body));
    EXPECT_EQ(body, std::string("\x7A\x10\x20", 3));

    // SIGTERM must end the server with exit 0 and remove every socket file it made.
    sim.signal(SIGTERM);
    const Result r = sim.wait();
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir / "a.sock"));
    EXPECT_FALSE(fs::exists(dir / "b.sock"));
}

// The TCP ports the start-up lines name, in order ("pomra-sim: tcp 127.0.0.1:PORT: profile NAME").
std::vector<std::string> TcpAddresses(const std::string& started)
{
    std::vector<std::string> out;
    const std::string head = "pomra-sim: tcp ";
    for (std::size_t at = started.find(head); at != std::string::npos; at = started.find(head, at + 1)) {
        const std::size_t from = at + head.size();
        out.push_back("tcp:" + started.substr(from, started.find(": profile", from) - from));
    }
    return out;
}

// True when a connection is made; the descriptor is closed at once.
bool Answers(const std::string& address) { return UniqueFd(sim::wire::Connect(address)).get() >= 0; }

// --tcp 0 takes a free port of 127.0.0.1 per board and says which before it is ready, so tests start
// boards without racing for ports; the control channel, client mode and shut-down work as on sockets.
TEST(PomraSim, ServesBoardsOnFreeLoopbackPortsItNames)
{
    PrivateDir dir;
    const std::string profile = dir / "second.profile";
    std::ofstream(profile) << "identity = SECOND-B\n";
    Process sim({"--tcp", "0", "--load", std::string(HX_SOURCE_DIR) + "/testdata/programs/sort.hex", "--socket",
                 dir / "b.sock", "--tcp", "0", "--profile", profile});
    ASSERT_TRUE(sim.ready());
    const std::vector<std::string> tcp = TcpAddresses(sim.started());
    ASSERT_EQ(tcp.size(), 2u) << sim.started();
    // The socket board without --profile reports the default profile on its start-up line.
    EXPECT_NE(sim.started().find("pomra-sim: " + (dir / "b.sock") + ": profile OZ51F20\n"), std::string::npos);
    EXPECT_NE(tcp[0], tcp[1]);
    EXPECT_EQ(Identity(tcp[0]), kSampleBoard);
    EXPECT_EQ(Identity(tcp[1]), "SECOND-B");
    // Bound to 127.0.0.1 itself, not to every address: another loopback address finds nobody.
    EXPECT_FALSE(Answers("tcp:127.0.0.2:" + tcp[0].substr(tcp[0].rfind(':') + 1)));

    Result r = RunSim({"--connect", tcp[0], "--ctl", "dump code 0 3"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "02 01 00\n") << "the loaded program";
    // A second server on a port in use exits 1 and names the address in its error.
    r = RunSim({"--tcp", tcp[0].substr(tcp[0].rfind(':') + 1)});
    EXPECT_EQ(r.exit, 1) << "the port is taken";
    EXPECT_NE(r.err.find("127.0.0.1"), std::string::npos) << r.err;
    EXPECT_EQ(Identity(tcp[0]), kSampleBoard) << "the first server is untouched";
    // Client mode exits 2 for each of these addresses, as for a socket nobody serves.
    for (const std::string& bad :
         {"tcp:10.0.0.1:" + tcp[0].substr(tcp[0].rfind(':') + 1), std::string("tcp:localhost:1")})
        EXPECT_EQ(RunSim({"--connect", bad, "--ctl", "status"}).exit, 2) << bad;

    sim.signal(SIGTERM);
    r = sim.wait();
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_FALSE(Answers(tcp[0]));
    EXPECT_FALSE(fs::exists(dir / "b.sock"));
}

// --idle-exit: a server nobody stops (its starter was killed) quits once no client has been connected
// for that long, from its start or from the last connection's end; an open connection keeps it.
TEST(PomraSim, IdleExitQuitsOnlyWhileNoClientIsConnected)
{
    PrivateDir dir;
    {
        // One idle second; 15 seconds leaves room for a slow machine.
        Process sim({"--socket", dir / "never.sock", "--idle-exit", "1"});
        ASSERT_TRUE(sim.ready());
        ASSERT_TRUE(sim.endsWithin(15000)) << "never connected to";
        EXPECT_EQ(sim.wait().exit, 0);
        EXPECT_FALSE(fs::exists(dir / "never.sock"));
    }
    const std::string sock = dir / "held.sock";
    Process sim({"--socket", sock, "--idle-exit", "1"});
    ASSERT_TRUE(sim.ready());
    {
        // The held connection must keep the server alive past the idle time, and another client
        // must still be served meanwhile.
        UniqueFd held(sim::wire::Connect(sock));
        ASSERT_GE(held.get(), 0);
        EXPECT_FALSE(sim.endsWithin(3000)) << "quit with a client connected";
        EXPECT_EQ(Identity(sock), kSampleBoard);
    }
    // held closed at the end of the block above, which starts the idle time.
    ASSERT_TRUE(sim.endsWithin(15000)) << "its last client left";
    EXPECT_EQ(sim.wait().exit, 0);
    EXPECT_FALSE(fs::exists(sock));
}

TEST(PomraSim, ClientModeReportsThroughItsExitStatusAndQuitStopsTheServer)
{
    PrivateDir dir;
    const std::string sock = dir / "c.sock";
    Process sim({"--socket", sock});
    ASSERT_TRUE(sim.ready());
    // Exit status 0 when every command succeeds, 1 for a rejected command, 2 when no server can be
    // reached.
    Result r = RunSim({"--connect", sock, "--ctl", "status", "--ctl", "dump iram 8 3"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("mode=ice\n"), std::string::npos);
    EXPECT_NE(r.out.find("00 00 4d\n"), std::string::npos) << r.out;
    r = RunSim({"--connect", sock, "--ctl", "frobnicate"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("unknown command"), std::string::npos);
    EXPECT_EQ(RunSim({"--connect", dir / "nobody.sock", "--ctl", "status"}).exit, 2);
    // quit on the control channel stops the server, which exits 0 and removes its socket.
    EXPECT_EQ(RunSim({"--connect", sock, "--ctl", "quit"}).exit, 0);
    EXPECT_EQ(sim.wait().exit, 0);
    EXPECT_FALSE(fs::exists(sock));
}

TEST(PomraSim, RefusesTakenOrForeignPathsAndReplacesStaleSockets)
{
    PrivateDir dir;
    const std::string file = dir / "not-a-socket";
    std::ofstream(file) << "keep me";
    // A regular file at the socket path is refused and left in place.
    Result r = RunSim({"--socket", file});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("not a socket"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(file));

    // A socket file nobody listens on, as a killed server leaves it.
    const std::string stale = dir / "stale.sock";
    {
        // Binding without listening, then closing, leaves a socket file nobody accepts on, which
        // the server below must replace.
        UniqueFd s(socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, stale.c_str());
        ASSERT_EQ(bind(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    Process sim({"--socket", stale});
    ASSERT_TRUE(sim.ready());
    // A socket that answers is refused, not replaced.
    r = RunSim({"--socket", stale});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("already serves"), std::string::npos);
    EXPECT_EQ(Identity(stale), kSampleBoard) << "the first server is untouched";
}

TEST(PomraSim, BadStartArgumentsAreReportedWithoutServing)
{
    PrivateDir dir;
    const std::string profile = dir / "bad.profile";
    std::ofstream(profile) << "identity = X\nflash_size = lots\n";
    // A bad profile value is reported with its line number and exit 1; a missing hex file also
    // exits 1. A missing --socket, a bad port or a bad idle time exits 2. No case may create
    // x.sock.
    Result r = RunSim({"--socket", dir / "x.sock", "--profile", profile});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
    r = RunSim({"--socket", dir / "x.sock", "--load", dir / "missing.hex"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(RunSim({"--load", "x.hex"}).exit, 2);
    for (const char* port : {"65536", "-1", "80x", ""})
        EXPECT_EQ(RunSim({"--tcp", port}).exit, 2) << port;
    for (const char* seconds : {"0", "-1", "5s", "", "86401"})
        EXPECT_EQ(RunSim({"--socket", dir / "x.sock", "--idle-exit", seconds}).exit, 2) << seconds;
    EXPECT_FALSE(fs::exists(dir / "x.sock"));
    r = RunSim({"--help"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find("fault CMD KIND"), std::string::npos);
}

// Without --profile a board is the sample project's chip's, the OZ51F20's, as its shipped profile has it;
// --profile takes the name of a shipped profile as well as a file, and --help lists the names.
TEST(PomraSim, ServesTheSampleChipsBoardByDefaultAndShippedProfilesByName)
{
    PrivateDir dir;
    // a.sock gets the default profile and b.sock a shipped profile named on the command line.
    Process sim({"--socket", dir / "a.sock", "--socket", dir / "b.sock", "--profile", "OZ51F60"});
    ASSERT_TRUE(sim.ready());
    EXPECT_EQ(Identity(dir / "a.sock"), kSampleBoard);
    const Result a = RunSim({"--connect", dir / "a.sock", "--ctl", "dump nvr 0 3", "--ctl", "dump code 0x3FFE 2"});
    // Client mode prints each --ctl answer on its own line, in order.
    EXPECT_EQ(a.out, "7a 10 20\n00 03\n") << "the OZ51F20's chip ID and configuration word";
    const Result b = RunSim({"--connect", dir / "b.sock", "--ctl", "dump nvr 0 3"});
    EXPECT_EQ(b.out, "7a 10 01\n") << "the OZ51F60 board's chip ID";

    const Result help = RunSim({"--help"});
    EXPECT_EQ(help.exit, 0);
    for (const char* name : {"OZ51F20", "OZ51F40", "OZ51F60"})
        EXPECT_NE(help.out.find(name), std::string::npos) << name;
    const Result unknown = RunSim({"--socket", dir / "c.sock", "--profile", "OZ51F99"});
    EXPECT_EQ(unknown.exit, 1);
    EXPECT_NE(unknown.err.find("OZ51F99"), std::string::npos) << unknown.err;
    EXPECT_FALSE(fs::exists(dir / "c.sock"));
}

TEST(PomraSim, ABadFrameOrAnUnansweredExchangeAffectsOnlyItsConnection)
{
    PrivateDir dir;
    const std::string sock = dir / "d.sock";
    Process sim({"--socket", sock});
    ASSERT_TRUE(sim.ready());

    // A wrong magic must close that connection, so recv sees end of file.
    UniqueFd bad(sim::wire::Connect(sock));
    ASSERT_TRUE(sim::wire::WriteFull(bad.get(), "XXXX", 4));
    char c;
    EXPECT_EQ(recv(bad.get(), &c, 1, 0), 0) << "a bad magic closes the connection";

    UniqueFd ctl(sim::wire::Connect(sock));
    std::uint32_t status = 1;
    std::string body;
    // The fault is armed on the control connection before the silent connection sends its request.
    ASSERT_TRUE(sim::wire::SendControl(ctl.get(), "fault R1 drop times=1", status, body));
    UniqueFd silent(sim::wire::Connect(sock));
    // Built by hand with Exchange's layout and length 64, so the test can send it without waiting
    // for an answer.
    std::uint8_t req[32] = {'P', 'X', 'Q', '1', 0xD3, 0x4F, 0x5A, 0x50, 0x4D, 0, 1};
    req[20] = 1;
    sim::wire::PutU32(req + 24, 64);
    ASSERT_TRUE(sim::wire::WriteFull(silent.get(), req, sizeof req));
    // Once the board has counted the dropped read, the other connection still gets answers and the
    // silent one has nothing to read.
    for (int i = 0; i < 200000 && body.find("R1=1") == std::string::npos; ++i)
        ASSERT_TRUE(sim::wire::SendControl(ctl.get(), "counters", status, body));
    // The loop above polls the counters, up to 200000 times, until the dropped request is counted.
    EXPECT_NE(body.find("R1=1"), std::string::npos);
    EXPECT_EQ(Identity(sock), kSampleBoard);
    pollfd p{silent.get(), POLLIN, 0};
    // A timeout of 0 checks at once that nothing is waiting on the silent connection.
    EXPECT_EQ(poll(&p, 1, 0), 0);
    WireAnswer a;
    // The same request through Exchange; the fault was armed for one time only, so this one is
    // answered.
    ASSERT_TRUE(Exchange(silent.get(), {0xD3, 0x4F, 0x5A, 0x50, 0x4D, 0, 1}, 1, 64, a));
    EXPECT_EQ(a.status, 0) << "the next exchange on that connection is answered";
}

}  // namespace
