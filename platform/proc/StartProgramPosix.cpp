#include "platform/proc/StartProgram.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform::proc::detail {

namespace {

// Between fork and exec only async-signal-safe calls: everything is prepared before.
[[noreturn]] void RunInGrandchild(const char* path, char* const* argv, int nullFd, int statusFd)
{
    ::setsid();
    ::dup2(nullFd, STDIN_FILENO);
    ::dup2(nullFd, STDOUT_FILENO);
    ::dup2(nullFd, STDERR_FILENO);
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);  // the status pipe included: it closes at the exec
    ::execve(path, argv, environ);
    const int error = errno;
    [[maybe_unused]] const ssize_t n = ::write(statusFd, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

bool StartProgramSystem(const std::string& program, const std::vector<std::string>& args)
{
    if (program.empty())
        return false;
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int status[2];
    if (nullFd < 0 || ::pipe2(status, O_CLOEXEC) != 0) {
        if (nullFd >= 0)
            ::close(nullFd);
        return false;
    }
    // Fork twice: the program's parent ends at once, so the system, not this process, reaps it.
    const pid_t child = ::fork();
    if (child == 0) {
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            RunInGrandchild(program.c_str(), argv.data(), nullFd, status[1]);
        if (grandchild < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t n = ::write(status[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(status[1]);
    ::close(nullFd);
    bool bStarted = false;
    if (child > 0) {
        int ignored = 0;
        while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) { }
        int error = 0;
        ssize_t n;
        do
            n = ::read(status[0], &error, sizeof error);
        while (n < 0 && errno == EINTR);
        bStarted = n == 0;  // the pipe closed at the exec without a word
    }
    ::close(status[0]);
    return bStarted;
}

}  // namespace platform::proc::detail
