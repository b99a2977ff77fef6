#include "platform/proc/StartProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform::proc::detail {

namespace {

// What the program starts with, whatever its caller had: no blocked signal and every signal's
// default action (a host that blocks SIGTERM must not hand that on to a program it cannot end then),
// a session of its own, /dev/null for its standard streams, no other open file.
class CSpawnSetup {
public:
    explicit CSpawnSetup(int nullFd)
    {
        ::posix_spawnattr_init(&m_Attr);
        ::posix_spawn_file_actions_init(&m_Actions);
        sigset_t none;
        sigset_t all;
        ::sigemptyset(&none);
        ::sigfillset(&all);
        m_bReady = ::posix_spawnattr_setflags(
                       &m_Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID) == 0 &&
            ::posix_spawnattr_setsigmask(&m_Attr, &none) == 0 && ::posix_spawnattr_setsigdefault(&m_Attr, &all) == 0 &&
            ::posix_spawn_file_actions_adddup2(&m_Actions, nullFd, STDIN_FILENO) == 0 &&
            ::posix_spawn_file_actions_adddup2(&m_Actions, nullFd, STDOUT_FILENO) == 0 &&
            ::posix_spawn_file_actions_adddup2(&m_Actions, nullFd, STDERR_FILENO) == 0 &&
            ::posix_spawn_file_actions_addclosefrom_np(&m_Actions, STDERR_FILENO + 1) == 0;
    }
    ~CSpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&m_Actions);
        ::posix_spawnattr_destroy(&m_Attr);
    }
    CSpawnSetup(const CSpawnSetup&) = delete;
    CSpawnSetup& operator=(const CSpawnSetup&) = delete;

    bool IsReady() const { return m_bReady; }
    // The error of the start, 0 when the program runs.
    int Spawn(const char* path, char* const* argv) const
    {
        pid_t pid = 0;
        return ::posix_spawn(&pid, path, &m_Actions, &m_Attr, argv, environ);
    }

private:
    posix_spawnattr_t m_Attr;
    posix_spawn_file_actions_t m_Actions;
    bool m_bReady = false;
};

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
    const CSpawnSetup setup(nullFd);
    // The program is spawned by a short-lived child of ours that ends at once, so the program is never
    // a child of the host: the system, not the host, reaps it, and no thread of the driver has to wait
    // for it past the driver's unload, nor is the host's SIGCHLD action touched. The child only spawns
    // (glibc's posix_spawn takes no lock) and writes its result.
    pid_t child = -1;
    if (setup.IsReady())
        child = ::fork();
    if (child == 0) {
        const int error = setup.Spawn(program.c_str(), argv.data());
        [[maybe_unused]] const ssize_t n = ::write(status[1], &error, sizeof error);
        ::_exit(0);
    }
    ::close(status[1]);
    ::close(nullFd);
    bool bStarted = false;
    if (child > 0) {
        int ignored = 0;
        while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) { }
        int error = -1;
        ssize_t n;
        do
            n = ::read(status[0], &error, sizeof error);
        while (n < 0 && errno == EINTR);
        bStarted = n == static_cast<ssize_t>(sizeof error) && error == 0;
    }
    ::close(status[0]);
    return bStarted;
}

}  // namespace platform::proc::detail
