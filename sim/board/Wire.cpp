/*
 * Implements the client half of the board wire protocol and its socket helpers. UniqueFd closes
 * what it owns, and ReadFull and WriteFull loop until a whole buffer has moved. SendControl builds
 * one control frame and reads its reply over those two. Connect takes a Unix socket path, or a
 * "tcp:" address that ParseTcpAddress has accepted as loopback, and returns a descriptor that the
 * caller then owns.
 */
#include "sim/board/Wire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sim::wire {

void UniqueFd::reset(int fd)
{
    // Closes the descriptor held before taking the new one, so moving a UniqueFd onto one that
    // already owns a descriptor does not leak it.
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
}

bool ReadFull(int fd, void* buf, std::size_t n)
{
    auto* p = static_cast<std::uint8_t*>(buf);
    while (n) {
        const ssize_t r = recv(fd, p, n, 0);
        // A zero from recv is the peer's end of stream, so the buffer can no longer be filled,
        // even if part of it has already arrived.
        if (r == 0)
            return false;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool WriteFull(int fd, const void* buf, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(buf);
    while (n) {
        // MSG_NOSIGNAL makes a write to a peer that has gone away fail with an error instead of
        // raising SIGPIPE.
        const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool SendControl(int fd, std::string_view command, std::uint32_t& status, std::string& body)
{
    // The frame is the 4-byte control magic, then the command's length as a little-endian 32-bit
    // value, then the command bytes.
    std::vector<std::uint8_t> frame(8 + command.size());
    std::memcpy(frame.data(), kControl, 4);
    PutU32(frame.data() + 4, static_cast<std::uint32_t>(command.size()));
    std::memcpy(frame.data() + 8, command.data(), command.size());
    std::uint8_t head[12];
    if (!WriteFull(fd, frame.data(), frame.size()) || !ReadFull(fd, head, sizeof head) ||
        std::memcmp(head, kControlReply, 4) != 0)
        return false;
    // The 12-byte reply header holds the reply magic, then the status, then the body length, each
    // little-endian.
    status = GetU32(head + 4);
    const std::uint32_t n = GetU32(head + 8);
    if (n > kMaxControl)
        return false;
    body.resize(n);
    return n == 0 || ReadFull(fd, body.data(), n);
}

int ConnectUnix(const std::string& path)
{
    sockaddr_un addr{};
    // The path must leave room for the terminating zero, which the zero-initialised sun_path
    // already holds.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return -1;
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    if (connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return -1;
    return fd.release();
}

bool ParseTcpAddress(std::string_view address, std::uint32_t& ipv4, std::uint16_t& port)
{
    if (!address.starts_with("tcp:"))
        return false;
    address.remove_prefix(4);
    const auto colon = address.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string host(address.substr(0, colon));
    const std::string_view digits = address.substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    in_addr a{};
    if (digits.empty() || digits[0] == '0' || ec != std::errc() || end != digits.data() + digits.size() ||
        value > 65535 || inet_pton(AF_INET, host.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127)
        return false;
    ipv4 = ntohl(a.s_addr);
    port = static_cast<std::uint16_t>(value);
    return true;
}

int Connect(const std::string& address)
{
    std::uint32_t ipv4 = 0;
    std::uint16_t port = 0;
    if (!address.starts_with("tcp:"))
        return ConnectUnix(address);
    if (!ParseTcpAddress(address, ipv4, port))
        return -1;
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(ipv4);
    if (connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return -1;
    const int one = 1;
    // TCP_NODELAY sends each small frame at once instead of holding it back to join later writes.
    setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd.release();
}

}  // namespace sim::wire
