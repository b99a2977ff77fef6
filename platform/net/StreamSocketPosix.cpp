// StreamSocket on POSIX sockets.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/StreamSocket.h"

namespace platform::net {

// Sole owner of the descriptor: destruction closes it, and copying is deleted so that no second
// object closes the same number. Close() and the moves work through the unique_ptr holding it.
struct StreamSocket::Handle {
    explicit Handle(int f) : fd(f) { }
    ~Handle() { ::close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int fd;
};

namespace {

// A connected socket, or -1.
int ConnectLocal(const std::string& path)
{
    sockaddr_un addr{};
    // An empty path would name an abstract socket.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return -1;
    // SOCK_CLOEXEC keeps the socket out of programs this process executes.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    addr.sun_family = AF_UNIX;
    // addr was zeroed and the path is shorter than sun_path, so a NUL follows the copied name.
    std::memcpy(addr.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int ConnectLoopback(const Endpoint& ep)
{
    // Checked here too: an endpoint is a plain record that anyone may fill.
    if (ep.address[0] != 127 || ep.port == 0)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(ep.port);
    std::memcpy(&addr.sin_addr.s_addr, ep.address.data(), 4);  // network order is the array's
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // Requests and answers are whole frames; waiting to fill a segment only delays the answer.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Waits until fd is ready for `events` (or has failed) before the deadline.
bool WaitReady(int fd, short events, Deadline deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{fd, events, 0};
        // A deadline already past gives 0, one check without waiting; more than INT_MAX
        // milliseconds is clamped to fit poll's int timeout.
        const int r = ::poll(&p, 1, left < 0 ? 0 : left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left));
        if (r > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        // An interrupted poll is retried with the time left recomputed; a timeout or any other
        // error fails.
        if (r == 0 || errno != EINTR)
            return false;
    }
}

}  // namespace

StreamSocket::StreamSocket() = default;
StreamSocket::~StreamSocket() = default;
StreamSocket::StreamSocket(StreamSocket&& other) noexcept = default;
StreamSocket& StreamSocket::operator=(StreamSocket&& other) noexcept = default;

bool StreamSocket::Connect(const Endpoint& ep)
{
    // Any earlier stream is closed first, so a failed connect leaves the object with nothing open.
    Close();
    int fd = -1;
    if (ep.kind == Endpoint::Kind::Local)
        fd = ConnectLocal(ep.path);
    else if (ep.kind == Endpoint::Kind::Loopback)
        fd = ConnectLoopback(ep);
    if (fd < 0)
        return false;
    m_pHandle = std::make_unique<Handle>(fd);
    return true;
}

bool StreamSocket::SendAll(const void* pData, std::size_t nBytes, Deadline deadline)
{
    if (!m_pHandle)
        return false;
    const int fd = m_pHandle->fd;
    const auto* p = static_cast<const std::uint8_t*>(pData);
    while (nBytes) {
        if (!WaitReady(fd, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE; MSG_DONTWAIT keeps
        // a full buffer from blocking past the deadline, and EAGAIN loops back to WaitReady.
        const ssize_t w = ::send(fd, p, nBytes, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return false;
        }
        // A partial send advances: sending 100 bytes may write 60, then loop for the other 40.
        p += w;
        nBytes -= static_cast<std::size_t>(w);
    }
    return true;
}

bool StreamSocket::ReceiveExactly(void* pData, std::size_t nBytes, Deadline deadline)
{
    if (!m_pHandle)
        return false;
    const int fd = m_pHandle->fd;
    auto* p = static_cast<std::uint8_t*>(pData);
    while (nBytes) {
        if (!WaitReady(fd, POLLIN, deadline))
            return false;
        const ssize_t r = ::recv(fd, p, nBytes, MSG_DONTWAIT);
        // Zero means the peer closed the stream; bytes already read stay in pData but the call
        // fails.
        if (r == 0)
            return false;
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return false;
        }
        p += r;
        nBytes -= static_cast<std::size_t>(r);
    }
    return true;
}

void StreamSocket::Close() { m_pHandle.reset(); }

}  // namespace platform::net
