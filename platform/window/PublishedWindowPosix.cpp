/*
 * Publishes a window as a Unix stream socket plus an entry file in the registry folder, both named
 * by a random nonzero number; the entry holds the process id, a timestamp and the title. The
 * constructor binds and listens, then writes the entry. Serve polls the listening socket and a
 * pipe, accepts one connection at a time, reads one wire record, runs the procedure and writes the
 * answer back for a send. Quit sets a flag and writes to the pipe to wake poll. Sends to the
 * window's own handle reach the procedure through object.pfnWndProc, with no socket.
 */
#include "platform/window/PublishedWindow.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/window/WindowWire.h"

namespace platform::win {

namespace {

// How often Serve looks whether its entry is still there while no message comes.
constexpr int kEntryCheckMs = 250;
// A client gets this long to hand over its record.
constexpr int kRecordTimeoutMs = 2000;

// Zero is never returned: the loop draws again, and falls back to time mixed with the pid when
// getrandom yields fewer than four bytes.
std::uint32_t RandomNumber()
{
    std::uint32_t n = 0;
    while (n == 0)
        if (::getrandom(&n, sizeof n, 0) != static_cast<ssize_t>(sizeof n))
            n = static_cast<std::uint32_t>(::time(nullptr)) ^ static_cast<std::uint32_t>(::getpid() << 12);
    return n;
}

long long NowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // Wall-clock nanoseconds, e.g. 2 s and 5 ns give 2000000005.
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

bool WriteEntry(const std::string& folder, std::uint32_t nNumber, const std::string& title)
{
    std::string text = "HXWIN\n" + std::to_string(::getpid()) + "\n" + std::to_string(NowNs()) + "\n";
    // At most 255 title bytes, with line breaks turned into spaces so the title stays on the
    // entry's last line.
    for (char c : title.substr(0, 255))
        text += (c == '\n' || c == '\r') ? ' ' : c;
    text += "\n";
    // Written aside and renamed, so a reader sees the whole entry or none.
    const std::string path = wire::EntryPath(folder, nNumber);
    const std::string temp = path + ".new";
    // O_NOFOLLOW refuses a symbolic link at the temporary path; 0600 leaves the file to its owner.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool bOk = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // A failed close fails the entry as well.
    bOk = ::close(fd) == 0 && bOk;
    if (!bOk || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

struct PublishedWindow::State {
    // The handle others get is this object's address, so State must stay where the unique_ptr put
    // it.
    HWND__ object{};
    std::string title;
    WindowProcedure procedure;
    std::string folder;
    std::uint32_t nNumber = 0;
    int listenFd = -1;
    // A self-pipe: Serve polls [0], Quit writes to [1].
    int wakeFds[2] = {-1, -1};
    std::atomic<bool> bQuit{false};

    bool EntryStillThere() const
    {
        struct stat st { };
        return ::stat(wire::EntryPath(folder, nNumber).c_str(), &st) == 0;
    }

    void Handle(int fd)
    {
        // The 2000 ms limit becomes {2 s, 0 µs}, so a stalled client holds Serve for at most that
        // long per read.
        timeval tv{kRecordTimeoutMs / 1000, (kRecordTimeoutMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        wire::WireMessage m{};
        // A connection that closes without a record was someone asking whether the window lives.
        if (!wire::ReadAll(fd, &m, sizeof m) || m.dwMagic != wire::kWireMagic)
            return;
        if (m.dwKind != wire::kWirePost && m.dwKind != wire::kWireSend)
            return;
        const LRESULT r =
            procedure ? procedure(&object, m.uMsg, static_cast<WPARAM>(m.wParam), static_cast<LPARAM>(m.lParam)) : 0;
        if (m.dwKind == wire::kWireSend) {
            // Widened to 64 bits so the answer has one size on the wire.
            const std::int64_t answer = r;
            wire::WriteAll(fd, &answer, sizeof answer);
        }
    }
};

static LRESULT DeliverToOwnProcedure(HWND hWnd, std::uint32_t uMsg, WPARAM wParam, LPARAM lParam)
{
    auto* state = static_cast<PublishedWindow::State*>(hWnd->pUserData);
    return state->procedure ? state->procedure(hWnd, uMsg, wParam, lParam) : 0;
}

PublishedWindow::PublishedWindow(std::string title, WindowProcedure procedure) : m_pState(std::make_unique<State>())
{
    State& s = *m_pState;
    s.title = std::move(title);
    s.procedure = std::move(procedure);
    s.object.pfnWndProc = &DeliverToOwnProcedure;
    s.object.pfnPost = nullptr;
    s.object.pszTitle = s.title.c_str();
    s.object.pUserData = &s;
    s.object.dwSignature = HX_WINDOW_SIGNATURE;
    // Every early return leaves listenFd at -1: IsPublished is false and Serve returns at once.
    if (::pipe2(s.wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    s.folder = wire::RegistryFolder();
    if (s.folder.empty())
        return;
    // Up to 16 numbers are tried; bind fails when a socket of that number already exists.
    for (int attempt = 0; attempt < 16 && s.listenFd < 0; ++attempt) {
        const std::uint32_t n = RandomNumber();
        const std::string path = wire::SocketPath(s.folder, n);
        sockaddr_un addr{};
        // The path and its NUL must fit in sun_path.
        if (path.size() >= sizeof addr.sun_path)
            return;
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            continue;  // the number is taken
        }
        // The entry appears only once the socket listens, so whoever finds it can connect.
        if (::listen(fd, SOMAXCONN) != 0 || !WriteEntry(s.folder, n, s.title)) {
            ::close(fd);
            ::unlink(path.c_str());
            return;
        }
        s.listenFd = fd;
        s.nNumber = n;
    }
}

PublishedWindow::~PublishedWindow()
{
    State& s = *m_pState;
    // The handle no longer counts as a live window.
    s.object.dwSignature = 0;
    if (s.listenFd >= 0) {
        ::unlink(wire::EntryPath(s.folder, s.nNumber).c_str());
        ::unlink(wire::SocketPath(s.folder, s.nNumber).c_str());
        ::close(s.listenFd);
    }
    for (int fd : s.wakeFds)
        if (fd >= 0)
            ::close(fd);
}

bool PublishedWindow::IsPublished() const { return m_pState->listenFd >= 0; }
std::uint32_t PublishedWindow::Number() const { return m_pState->nNumber; }
HWND PublishedWindow::Handle() const { return &m_pState->object; }

void PublishedWindow::Serve()
{
    State& s = *m_pState;
    if (s.listenFd < 0)
        return;
    while (!s.bQuit.load()) {
        pollfd p[2] = {{s.listenFd, POLLIN, 0}, {s.wakeFds[0], POLLIN, 0}};
        const int rc = ::poll(p, 2, kEntryCheckMs);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (rc == 0) {
            // Checked only when 250 ms pass without a message: a missing entry ends Serve.
            if (!s.EntryStillThere())
                return;
            continue;
        }
        // The wake byte is never read, so the pipe stays readable and later polls return at once.
        if (p[1].revents)
            continue;  // woken: the loop condition decides
        const int fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        s.Handle(fd);
        ::close(fd);
    }
}

void PublishedWindow::Quit()
{
    State& s = *m_pState;
    s.bQuit.store(true);
    if (s.wakeFds[1] >= 0) {
        const char c = 1;
        // Only an atomic store and a write to a non-blocking pipe, which suits a signal handler; a
        // full pipe merely drops the byte.
        [[maybe_unused]] const ssize_t n = ::write(s.wakeFds[1], &c, 1);
    }
}

}  // namespace platform::win
