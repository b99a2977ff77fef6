// A board that stops answering in the middle of a step series, a run with a stop request, a connect and
// a download: the time from freezing the board process (SIGSTOP) to control back in hxhost, that is to
// the command's result line. Measured, not asserted: the targets are at most 10 s for the first three
// (one time-out of the command the board froze in, ice/CommandTimeouts.h) and one erase time-out (the
// long one) for the download, which is left out of the smoke run for that reason.
//
// Each measurement starts pomra-sim with the sample program and hxhost on a copy of the sample project,
// reads hxhost's lines as they come, freezes the board at the scenario's line and stops the clock at the
// command's result.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/TempFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A program started with the given arguments and environment additions; its standard output is a pipe
// when bPipe, else it goes to /dev/null.
class CChild {
public:
    CChild(std::vector<std::string> args, const std::vector<std::string>& extraEnv, bool bPipe)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int fds[2] = {-1, -1};
        if (bPipe && ::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        if (bPipe) {
            posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
            posix_spawn_file_actions_addclose(&fa, fds[0]);
        } else {
            posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&m_pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        if (bPipe) {
            ::close(fds[1]);
            m_out = ::fdopen(fds[0], "r");
        }
    }
    ~CChild()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGCONT);
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out)
            std::fclose(m_out);
    }
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // The next line of its standard output, without its line end; false at its end.
    bool ReadLine(std::string& line)
    {
        char buf[4096];
        if (!m_out || !std::fgets(buf, sizeof buf, m_out))
            return false;
        line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        return true;
    }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};

struct Scenario {
    const char* commands;
    const char* freezeAt;  // the line (its start) at which the board is frozen
    int nDelayMs;          // and this long after it
    const char* resultOf;  // the command whose result line ends the measurement
};

// Seconds from freezing the board to the command's result; negative when the scenario did not play.
double FrozenBoard(const Scenario& sc)
{
    platform::ScopedTempFolder work("hxfrozen");
    const std::string project = work.Path() + "/demo";
    fs::copy(HX_SOURCE_DIR "/testdata/project", project, fs::copy_options::recursive);
    fs::create_directories(work.Path() + "/state");
    const std::string socket = work.Path() + "/board.sock";
    CChild board(
        {HX_BIN_DIR "/pomra-sim", "--socket", socket, "--profile", "OZ51F20", "--load", project + "/Objects/demo.hex"},
        {}, true);
    std::string line;
    while (board.ReadLine(line) && line != "pomra-sim: ready") { }
    if (line != "pomra-sim: ready")
        return -1;
    CChild host({HX_BIN_DIR "/hxhost", "--driver", HX_DRIVER_DIR "/Halvorin.so", "--project", project, "--chip",
                 "OZ51F20", "-e", sc.commands},
                {"HALVORIN_BOARDS=sim:" + socket, "TMPDIR=" + work.Path(), "XDG_STATE_HOME=" + work.Path() + "/state",
                 "HALVORIN_LANGID=1033"},
                true);
    Clock::time_point frozen{};
    bool bFrozen = false;
    const std::string result = std::string(sc.resultOf) + " = ";
    while (host.ReadLine(line)) {
        if (!bFrozen && line.rfind(sc.freezeAt, 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(sc.nDelayMs));
            ::kill(board.Pid(), SIGSTOP);
            frozen = Clock::now();
            bFrozen = true;
        } else if (bFrozen && line.rfind(result, 0) == 0) {
            return std::chrono::duration<double>(Clock::now() - frozen).count();
        }
    }
    return -1;
}

void Measure(benchmark::State& state, const Scenario& sc, double dTarget)
{
    double dSeconds = -1;
    for (auto _ : state) {
        dSeconds = FrozenBoard(sc);
        if (dSeconds < 0) {
            state.SkipWithError("the scenario did not play");
            return;
        }
        state.SetIterationTime(dSeconds);
    }
    state.counters["seconds"] = dSeconds;
    state.counters["target_s"] = dTarget;
}

void BM_FrozenDuringSteps(benchmark::State& state)
{
    Measure(state, {"enum; connect; reset; step 100000; disconnect", "out: Step..PC=", 0, "step 100000"}, 10);
}

void BM_FrozenDuringARunThenStopped(benchmark::State& state)
{
    Measure(state, {"enum; connect; reset; stop-after 1000; go; disconnect", "stop-after 1000 = ", 300, "go"}, 10);
}

void BM_FrozenDuringAConnect(benchmark::State& state)
{
    Measure(state, {"enum; connect; disconnect", "progress: Initialize target board...", 0, "connect"}, 10);
}

void BM_FrozenDuringADownload(benchmark::State& state)
{
    Measure(state, {"enum; connect; download; disconnect", "callback: 15 flash segments", 0, "download"}, 90);
}

BENCHMARK(BM_FrozenDuringSteps)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FrozenDuringARunThenStopped)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FrozenDuringAConnect)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FrozenDuringADownload)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
