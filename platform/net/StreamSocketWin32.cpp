// StreamSocket on Winsock.
#include "platform/WinTypes.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <afunix.h>

#include <climits>
#include <cstring>

#include "platform/net/StreamSocket.h"

namespace platform::net {

struct StreamSocket::Handle {
    explicit Handle(SOCKET so) : s(so) { }
    ~Handle() { ::closesocket(s); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    SOCKET s;
};

namespace {

// Winsock is started once and never cleaned up: WSACleanup from a library's unloading would run
// under the loader's lock, and the system frees it all when the process ends anyway.
bool WinsockReady()
{
    static const bool bReady = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return bReady;
}

// The socket made and connected to addr, or INVALID_SOCKET.
SOCKET ConnectTo(int family, const sockaddr* addr, int len)
{
    if (!WinsockReady())
        return INVALID_SOCKET;
    // Not inherited: a program the driver starts must not keep the board's stream open.
    const SOCKET s = ::WSASocketW(family, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return INVALID_SOCKET;
    u_long nonBlocking = 1;
    if (::connect(s, addr, len) != 0 || ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

SOCKET ConnectLocal(const std::string& path)
{
    sockaddr_un addr{};
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return INVALID_SOCKET;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return ConnectTo(AF_UNIX, reinterpret_cast<const sockaddr*>(&addr), static_cast<int>(sizeof addr));
}

SOCKET ConnectLoopback(const Endpoint& ep)
{
    // Checked here too: an endpoint is a plain record that anyone may fill.
    if (ep.address[0] != 127 || ep.port == 0)
        return INVALID_SOCKET;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = ::htons(ep.port);
    std::memcpy(&addr.sin_addr, ep.address.data(), 4);  // network order is the array's
    const SOCKET s = ConnectTo(AF_INET, reinterpret_cast<const sockaddr*>(&addr), static_cast<int>(sizeof addr));
    if (s == INVALID_SOCKET)
        return s;
    // Requests and answers are whole frames; waiting to fill a segment only delays the answer.
    const BOOL one = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return s;
}

// Waits until s is ready for `events` (or has failed) before the deadline.
bool WaitReady(SOCKET s, short events, Deadline deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    WSAPOLLFD p{};
    p.fd = s;
    p.events = events;
    const int r = ::WSAPoll(&p, 1, left < 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left));
    return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

// At most this much per call: Winsock counts in int.
int Chunk(std::size_t nBytes) { return nBytes > INT_MAX ? INT_MAX : static_cast<int>(nBytes); }

}  // namespace

StreamSocket::StreamSocket() = default;
StreamSocket::~StreamSocket() = default;
StreamSocket::StreamSocket(StreamSocket&& other) noexcept = default;
StreamSocket& StreamSocket::operator=(StreamSocket&& other) noexcept = default;

bool StreamSocket::Connect(const Endpoint& ep)
{
    Close();
    SOCKET s = INVALID_SOCKET;
    if (ep.kind == Endpoint::Kind::Local)
        s = ConnectLocal(ep.path);
    else if (ep.kind == Endpoint::Kind::Loopback)
        s = ConnectLoopback(ep);
    if (s == INVALID_SOCKET)
        return false;
    m_pHandle = std::make_unique<Handle>(s);
    return true;
}

bool StreamSocket::SendAll(const void* pData, std::size_t nBytes, Deadline deadline)
{
    if (!m_pHandle)
        return false;
    const SOCKET s = m_pHandle->s;
    const auto* p = static_cast<const char*>(pData);
    while (nBytes) {
        if (!WaitReady(s, POLLWRNORM, deadline))
            return false;
        const int w = ::send(s, p, Chunk(nBytes), 0);
        if (w == SOCKET_ERROR) {
            if (::WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            return false;
        }
        p += w;
        nBytes -= static_cast<std::size_t>(w);
    }
    return true;
}

bool StreamSocket::ReceiveExactly(void* pData, std::size_t nBytes, Deadline deadline)
{
    if (!m_pHandle)
        return false;
    const SOCKET s = m_pHandle->s;
    auto* p = static_cast<char*>(pData);
    while (nBytes) {
        if (!WaitReady(s, POLLRDNORM, deadline))
            return false;
        const int r = ::recv(s, p, Chunk(nBytes), 0);
        if (r == 0)
            return false;
        if (r == SOCKET_ERROR) {
            if (::WSAGetLastError() == WSAEWOULDBLOCK)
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
