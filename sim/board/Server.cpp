/*
 * Serves simulated boards to host tools over Unix sockets or loopback TCP, with one thread per
 * connection. Endpoints are added with their boards, and listen binds them all. run polls the
 * listeners and a wake pipe, accepting connections and reaping finished threads until quit, a
 * signal or the idle limit stops it. Each connection thread reads framed exchange or control
 * requests, passes them to its board and writes framed answers. quit sets a shared flag, wakes
 * delayed answers through a condition variable and wakes run through the pipe.
 */
#include "sim/board/Server.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sim {
namespace {

// Write end of the wake pipe for the signal handler, or -1 when no server takes signals.
std::atomic<int> g_signalWake{-1};

// The handler only writes one byte to the non-blocking pipe, a call allowed in a signal handler;
// if the pipe is full the byte is simply dropped.
void OnSignal(int)
{
    const int fd = g_signalWake.load();
    if (fd >= 0) {
        const char c = 's';
        [[maybe_unused]] const ssize_t n = write(fd, &c, 1);
    }
}

// Drops trailing newline, CR and spaces and leading spaces, so "quit\r\n" matches "quit".
std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b);
}

}  // namespace

Server::Server()
{
    int fds[2];
    // Non-blocking so neither the signal handler nor quit can stall on a full pipe, and run can
    // drain it.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_wakeRead.reset(fds[0]);
        m_wakeWrite.reset(fds[1]);
    }
}

Server::~Server()
{
    quit();
    reap(true);
    removeSockets();
    int mine = m_wakeWrite.get();
    // Clears the signal target only if it is still this server's pipe, leaving one registered
    // later in place.
    g_signalWake.compare_exchange_strong(mine, -1);
}

void Server::add(std::string path, std::unique_ptr<Board> board)
{
    // A Unix endpoint; the server owns its board for the server's lifetime.
    m_endpoints.push_back({std::move(path), 0, false, std::move(board), {}, false});
}

void Server::addTcp(std::uint16_t port, std::unique_ptr<Board> board)
{
    m_endpoints.push_back({{}, port, true, std::move(board), {}, false});
}

std::uint16_t Server::tcpPort(std::size_t i) const
{
    // Gives the port actually bound once listen has run, which differs from the requested one when
    // that was 0. Returns 0 for a Unix endpoint or a bad index.
    return i < m_endpoints.size() && m_endpoints[i].tcp ? m_endpoints[i].port : 0;
}

void Server::quitOnSignals()
{
    g_signalWake = m_wakeWrite.get();
    struct sigaction sa { };
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // With SIGPIPE ignored, writing to a peer that has gone fails with an error instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);
}

bool Server::listen(std::string& error)
{
    for (Endpoint& ep : m_endpoints) {
        if (!(ep.tcp ? listenTcp(ep, error) : listenUnix(ep, error))) {
            // One failure unlinks the Unix sockets bound so far.
            removeSockets();
            return false;
        }
    }
    return true;
}

bool Server::listenUnix(Endpoint& ep, std::string& error)
{
    sockaddr_un addr{};
    // The path and its terminating zero must both fit in sun_path.
    if (ep.path.empty() || ep.path.size() >= sizeof addr.sun_path) {
        error = ep.path + ": socket path is empty or too long";
        return false;
    }
    struct stat st { };
    if (lstat(ep.path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = ep.path + ": exists and is not a socket";
            return false;
        }
        // A socket file that still accepts connections belongs to a live server; one that refuses
        // is stale and is removed.
        if (wire::UniqueFd live(wire::ConnectUnix(ep.path)); live.get() >= 0) {
            error = ep.path + ": another board already serves this socket";
            return false;
        }
        unlink(ep.path.c_str());
    }
    ep.listener.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, ep.path.data(), ep.path.size());
    // The socket file is created with owner-only permissions, and the old mask is restored right
    // after.
    const mode_t old = umask(0077);
    const bool bound =
        ep.listener.get() >= 0 && bind(ep.listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    umask(old);
    // Recorded before listen so a bound path is unlinked even when listen fails.
    ep.bound = bound;
    if (!bound || ::listen(ep.listener.get(), 16) != 0) {
        error = ep.path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool Server::listenTcp(Endpoint& ep, std::string& error)
{
    ep.listener.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(ep.port);
    // Loopback only, so other hosts cannot reach the board.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const int one = 1;
    // A port given outright must serve again straight after a restart, while the last run's
    // connections still linger; a second live listener on it is still refused.
    if (ep.listener.get() < 0 || setsockopt(ep.listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        bind(ep.listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(ep.listener.get(), 16) != 0 ||
        getsockname(ep.listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        error = "tcp 127.0.0.1:" + std::to_string(ep.port) + ": " + std::strerror(errno);
        return false;
    }
    ep.port = ntohs(addr.sin_port);
    return true;
}

int Server::run()
{
    std::vector<pollfd> fds;
    auto lastBusy = std::chrono::steady_clock::now();
    while (!m_quit) {
        fds.clear();
        // Index 0 is the wake pipe, and index i is the listener of endpoint i - 1.
        fds.push_back({m_wakeRead.get(), POLLIN, 0});
        for (const Endpoint& ep : m_endpoints)
            fds.push_back({ep.listener.get(), POLLIN, 0});
        // The one-second time-out lets the idle check run with no traffic; EINTR just retries.
        if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            char buf[64];
            // Drains every wake byte before quitting.
            while (read(m_wakeRead.get(), buf, sizeof buf) > 0) { }
            quit();
            break;
        }
        for (std::size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN)
                accept(m_endpoints[i - 1]);
        const auto now = std::chrono::steady_clock::now();
        // reap returns the number of connections still open. The idle limit counts from the last
        // time any was open, or from the start.
        if (reap(false) > 0)
            lastBusy = now;
        else if (m_idleLimit.count() > 0 && now - lastBusy >= m_idleLimit)
            break;
    }
    // The order is: flag quit for connection threads, stop accepting, unlink socket files, then
    // shut down and join every connection.
    quit();
    for (Endpoint& ep : m_endpoints)
        ep.listener.reset();
    removeSockets();
    reap(true);
    return 0;
}

void Server::quit()
{
    {
        std::lock_guard lock(m_quitMutex);
        // Set under the mutex so a thread in waitOut cannot check the flag and then miss the
        // notification.
        m_quit = true;
    }
    m_quitCv.notify_all();
    // The byte wakes run's poll; quit is also called from connection threads and the destructor.
    if (m_wakeWrite.get() >= 0) {
        const char c = 'q';
        [[maybe_unused]] const ssize_t n = write(m_wakeWrite.get(), &c, 1);
    }
}

void Server::accept(Endpoint& ep)
{
    wire::UniqueFd fd(accept4(ep.listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    // A failed accept, such as a peer that left first, is ignored.
    if (fd.get() < 0)
        return;
    if (ep.tcp) {
        // An answer's header and body go out in two writes; neither may wait for the peer's
        // acknowledgement.
        const int one = 1;
        setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    auto conn = std::make_unique<Connection>();
    conn->fd = std::move(fd);
    Connection* c = conn.get();
    Board* board = ep.board.get();
    // The connection is listed and its thread stored under the lock, so reap never sees it without
    // its thread.
    std::lock_guard lock(m_connMutex);
    m_connections.push_back(std::move(conn));
    c->thread = std::thread([this, board, c] { serve(*board, *c); });
}

void Server::serve(Board& board, Connection& conn)
{
    const int fd = conn.fd.get();
    // Quit is checked only between requests; a thread blocked in a read is freed by reap's
    // shutdown.
    for (char magic[4]; !m_quit && wire::ReadFull(fd, magic, 4);) {
        bool keep = false;
        if (std::memcmp(magic, wire::kExchange, 4) == 0)
            keep = answerExchange(board, fd);
        else if (std::memcmp(magic, wire::kControl, 4) == 0)
            keep = answerControl(board, fd);
        // An unknown magic or any failed step ends the connection.
        if (!keep)
            break;
    }
    shutdown(fd, SHUT_RDWR);  // the peer sees the end now; the reaper closes the descriptor
    conn.done = true;
}

bool Server::answerExchange(Board& board, int fd)
{
    // The request header after its magic: the CDB first, the direction at 16 and the length at 20.
    std::uint8_t head[wire::kRequestHeader - 4];
    if (!wire::ReadFull(fd, head, sizeof head))
        return false;
    const std::uint8_t dir = head[16];
    const std::uint32_t len = wire::GetU32(head + 20);
    // The direction must be a known value and the length within kMaxData, and a no-data request
    // must announce length 0.
    if (dir > Board::kDataOut || len > wire::kMaxData || (dir == Board::kNoData && len != 0))
        return false;
    std::vector<std::uint8_t> out(dir == Board::kDataOut ? len : 0);
    if (!out.empty() && !wire::ReadFull(fd, out.data(), out.size()))
        return false;

    Board::Reply r =
        board.exchange(std::span<const std::uint8_t, Board::kCdbSize>(head, Board::kCdbSize), dir, out, len);
    // No bytes are written, and the connection stays open for the next request.
    if (!r.answer)
        return true;  // the board stays silent; the host gives up on its own time-out
    // A quit during the delay ends the connection instead of answering.
    if (r.delayMs && !waitOut(r.delayMs))
        return false;
    // Data goes back only on success for a data-in request, padded with zeros or cut to the
    // requested length; a board returning 36 bytes for a 64-byte request gets 28 zero bytes
    // appended.
    const std::uint32_t n = r.status == 0 && dir == Board::kDataIn ? len : 0;
    r.data.resize(n);
    // The header holds the magic, the status byte at 4 and the data length at 8; the rest stays
    // zero.
    std::vector<std::uint8_t> answer(wire::kAnswerHeader + n, 0);
    std::memcpy(answer.data(), wire::kAnswer, 4);
    answer[4] = r.status;
    wire::PutU32(answer.data() + 8, n);
    std::copy(r.data.begin(), r.data.end(), answer.begin() + wire::kAnswerHeader);
    return wire::WriteFull(fd, answer.data(), answer.size());
}

bool Server::answerControl(Board& board, int fd)
{
    std::uint8_t lenBytes[4];
    if (!wire::ReadFull(fd, lenBytes, 4))
        return false;
    const std::uint32_t n = wire::GetU32(lenBytes);
    // Bounds the text before allocating it.
    if (n > wire::kMaxControl)
        return false;
    std::string text(n, '\0');
    if (n && !wire::ReadFull(fd, text.data(), n))
        return false;
    text = Trimmed(std::move(text));

    Board::ControlReply r;
    // quit and help are answered here for every board; any other text goes to the board.
    const bool quitting = text == "quit";
    if (quitting)
        r.body = "bye\n";
    else if (text == "help")
        r.body = Board::ControlHelp();
    else
        r = board.control(text);
    std::vector<std::uint8_t> head(12);
    std::memcpy(head.data(), wire::kControlReply, 4);
    wire::PutU32(head.data() + 4, r.status);
    wire::PutU32(head.data() + 8, static_cast<std::uint32_t>(r.body.size()));
    const bool sent =
        wire::WriteFull(fd, head.data(), head.size()) && wire::WriteFull(fd, r.body.data(), r.body.size());
    // The reply is sent before quitting so the client still gets "bye", and then the connection
    // closes.
    if (quitting)
        quit();
    return sent && !quitting;
}

bool Server::waitOut(unsigned ms)
{
    std::unique_lock lock(m_quitMutex);
    // Returns true when the full delay passed, and false as soon as quit is set.
    return !m_quitCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_quit.load(); });
}

std::size_t Server::reap(bool all)
{
    std::size_t open = 0;
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(m_connMutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            // Shutdown makes threads blocked in a read return, so the joins below finish.
            if (all)
                shutdown((*it)->fd.get(), SHUT_RDWR);
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
        open = m_connections.size();
    }
    // Joined after the lock is released, so the list is held only briefly.
    for (auto& c : finished)
        if (c->thread.joinable())
            c->thread.join();
    return open;
}

void Server::removeSockets()
{
    for (Endpoint& ep : m_endpoints) {
        // Only Unix sockets this server bound are unlinked. Clearing bound keeps a second call
        // from removing a path another server has since taken.
        if (ep.bound && !ep.tcp)
            unlink(ep.path.c_str());
        ep.bound = false;
    }
}

}  // namespace sim
