// The stream-socket seam: what it reaches and how its transfers end. The listening side is the test's
// own, in plain sockets.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/TempFolder.h"
#include "platform/net/StreamSocket.h"

using namespace platform::net;

namespace {

// A listening socket of the test's; closed with the object.
struct Listener {
    int fd = -1;
    explicit Listener(int family) : fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) { }
    ~Listener() { ::close(fd); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    // The connection a finished Connect made.
    int Accept() const { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
};

// Listens on 127.0.0.1, on a free port.
std::uint16_t ListenLoopback(const Listener& l)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(l.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(l.fd, 4) != 0 ||
        ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

Deadline In(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

}  // namespace

// Only a Unix socket or a loopback address is reached: not 0.0.0.0, which the system would take to
// this machine, even when the endpoint is filled in by hand.
TEST(StreamSocket, ReachesUnixSocketsAndLoopbackAddressesOnly)
{
    Listener tcp(AF_INET);
    const std::uint16_t port = ListenLoopback(tcp);
    ASSERT_NE(port, 0);
    const std::string text = "127.0.0.1:" + std::to_string(port);
    const Endpoint ep = ParseLoopbackAddress(text);
    ASSERT_EQ(ep.kind, Endpoint::Kind::Loopback);
    EXPECT_EQ(FormatLoopbackAddress(ep), text);
    StreamSocket s;
    EXPECT_TRUE(s.Connect(ep));
    EXPECT_TRUE(s.IsOpen());
    Endpoint any = ep;
    any.address = {0, 0, 0, 0};
    EXPECT_FALSE(s.Connect(any));
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(ParseLoopbackAddress("0.0.0.0:" + std::to_string(port)).kind, Endpoint::Kind::None);

    platform::ScopedTempFolder dir("nettest");
    const std::string path = dir.Path() + "/s.sock";
    Listener local(AF_UNIX);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(local.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(local.fd, 4), 0);
    EXPECT_TRUE(s.Connect(LocalEndpoint(path)));
    EXPECT_EQ(LocalEndpoint("").kind, Endpoint::Kind::None);
    EXPECT_FALSE(s.Connect(LocalEndpoint(dir.Path() + "/nobody.sock")));
}

// A receive takes exactly the bytes asked for, however they arrive; it fails at the deadline when
// they do not all come, and at the end of the stream.
TEST(StreamSocket, ReceiveExactlyEndsWithAllBytesTheDeadlineOrTheEnd)
{
    Listener tcp(AF_INET);
    const std::uint16_t port = ListenLoopback(tcp);
    StreamSocket s;
    ASSERT_TRUE(s.Connect(ParseLoopbackAddress("127.0.0.1:" + std::to_string(port))));
    const int peer = tcp.Accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(s.SendAll("ping", 4, In(10000)));
    char got[8] = {};
    ASSERT_EQ(::recv(peer, got, 4, MSG_WAITALL), 4);
    EXPECT_EQ(std::string(got, 4), "ping");

    ASSERT_EQ(::send(peer, "ab", 2, 0), 2);
    ASSERT_EQ(::send(peer, "cde", 3, 0), 3);
    char five[5] = {};
    EXPECT_TRUE(s.ReceiveExactly(five, 5, In(10000)));
    EXPECT_EQ(std::string(five, 5), "abcde");

    ASSERT_EQ(::send(peer, "xy", 2, 0), 2);
    EXPECT_FALSE(s.ReceiveExactly(five, 5, In(50)));
    ::close(peer);
    EXPECT_FALSE(s.ReceiveExactly(five, 1, In(10000)));
    s.Close();
    EXPECT_FALSE(s.IsOpen());
    EXPECT_FALSE(s.SendAll("x", 1, In(10000)));
}
