// Starting a program from a test so that it never outlives the test: the child asks for SIGKILL when
// the thread that started it ends (PR_SET_PDEATHSIG), and ends at once when the test already died
// between the fork and that request. A test that aborts therefore leaves no simulated board behind
// holding its output pipe. Start children from a thread that lives as long as they do (the test's own).
//
// Between fork and exec the child makes only async-signal-safe calls, so threaded tests may use it.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace testproc {

// args[0] is the program's path; the child gets the test's environment. Each pair (from, to) makes the
// test's descriptor `from` the child's descriptor `to`; descriptors the test opened with O_CLOEXEC stay
// behind. Returns the child's pid, or -1 when it could not be started.
inline pid_t SpawnTiedChild(const std::vector<std::string>& args, const std::vector<std::pair<int, int>>& fds)
{
    if (args.empty())
        return -1;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(127);
    for (const auto& [from, to] : fds) {
        if (from == to ? ::fcntl(to, F_SETFD, 0) != 0 : ::dup2(from, to) < 0)
            ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

}  // namespace testproc
