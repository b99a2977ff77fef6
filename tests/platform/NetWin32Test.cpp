// The stream-socket seam on Winsock: what it reaches and how its transfers end. The listening side
// is the test's own, in plain Winsock.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <afunix.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "WineVersion.h"
#include "platform/net/StreamSocket.h"

using namespace platform::net;

namespace {

// A socket of the test's; closed with the object.
struct TestSocket {
    SOCKET s = INVALID_SOCKET;
    explicit TestSocket(SOCKET so) : s(so) { }
    ~TestSocket()
    {
        if (s != INVALID_SOCKET)
            ::closesocket(s);
    }
    TestSocket(const TestSocket&) = delete;
    TestSocket& operator=(const TestSocket&) = delete;
};

class NetWin32 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WSADATA data{};
        ASSERT_EQ(0, ::WSAStartup(MAKEWORD(2, 2), &data));
    }
    static void TearDownTestSuite() { ::WSACleanup(); }

    // Listens on 127.0.0.1 on a free port; the address as the driver names it.
    std::string Listen()
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof addr;
        if (::bind(m_Listener.s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_Listener.s, 4) != 0 ||
            ::getsockname(m_Listener.s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return "";
        m_nPort = ntohs(addr.sin_port);
        return "127.0.0.1:" + std::to_string(m_nPort);
    }
    SOCKET Accept() { return ::accept(m_Listener.s, nullptr, nullptr); }

    TestSocket m_Listener{::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
    std::uint16_t m_nPort = 0;
};

Deadline In(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

}  // namespace

// Only a loopback address is reached: not 0.0.0.0, which the system would take to this machine, even
// when the endpoint is filled in by hand; nor a port where nobody listens.
TEST_F(NetWin32, ReachesLoopbackAddressesOnly)
{
    const std::string text = Listen();
    ASSERT_FALSE(text.empty());
    const Endpoint ep = ParseLoopbackAddress(text);
    ASSERT_EQ(Endpoint::Kind::Loopback, ep.kind);
    struct Case {
        const char* what;
        std::array<std::uint8_t, 4> address;
        bool bReached;
    } const cases[] = {
        {"127.0.0.1", {127, 0, 0, 1}, true},
        {"0.0.0.0", {0, 0, 0, 0}, false},
        {"another network", {10, 0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        Endpoint e = ep;
        e.address = c.address;
        StreamSocket s;
        EXPECT_EQ(c.bReached, s.Connect(e)) << c.what;
        EXPECT_EQ(c.bReached, s.IsOpen()) << c.what;
    }
    Endpoint none = ep;
    none.port = 0;
    StreamSocket s;
    EXPECT_FALSE(s.Connect(none));
    EXPECT_FALSE(s.Connect(Endpoint{}));
    ::closesocket(m_Listener.s);
    m_Listener.s = INVALID_SOCKET;
    EXPECT_FALSE(s.Connect(ep)) << "nobody listens any more";
}

// Bytes go both ways whole, however they arrive; a receive fails at its deadline, and at the end of
// the stream.
TEST_F(NetWin32, TransfersEndWholeOrAtTheirDeadline)
{
    const std::string text = Listen();
    ASSERT_FALSE(text.empty());
    StreamSocket s;
    ASSERT_TRUE(s.Connect(ParseLoopbackAddress(text)));
    TestSocket peer(Accept());
    ASSERT_NE(INVALID_SOCKET, peer.s);

    std::vector<char> big(300000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31);
    std::vector<char> got(big.size());
    std::thread reader([&] {
        std::size_t n = 0;
        while (n < got.size()) {
            const int r = ::recv(peer.s, got.data() + n, static_cast<int>(got.size() - n), 0);
            if (r <= 0)
                break;
            n += static_cast<std::size_t>(r);
        }
    });
    EXPECT_TRUE(s.SendAll(big.data(), big.size(), In(10000)));
    reader.join();
    EXPECT_EQ(big, got);

    // Two pieces, the second late: one receive takes both.
    std::thread writer([&] {
        ::send(peer.s, "abc", 3, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::send(peer.s, "def", 3, 0);
    });
    char sz[7] = {};
    EXPECT_TRUE(s.ReceiveExactly(sz, 6, In(5000)));
    writer.join();
    EXPECT_STREQ("abcdef", sz);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.ReceiveExactly(sz, 1, In(300)));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(5));

    ::closesocket(peer.s);
    peer.s = INVALID_SOCKET;
    EXPECT_FALSE(s.ReceiveExactly(sz, 1, In(5000)));
    s.Close();
    EXPECT_FALSE(s.IsOpen());
    EXPECT_FALSE(s.SendAll("x", 1, In(100)));
}

// A Unix-domain socket (Windows 10 and later) is reached by its path; an empty path is no endpoint.
// Winsock has no Unix-domain sockets in Wine 8.0 (Debian 12) nor before Windows 10 1803: there the
// case cannot run, and says why.
TEST_F(NetWin32, ReachesUnixSockets)
{
    TestSocket local(::socket(AF_UNIX, SOCK_STREAM, 0));
    if (local.s == INVALID_SOCKET) {
        const std::string wine = WineVersion();
        GTEST_SKIP() << (wine.empty() ? std::string("this Windows") : "Wine " + wine)
                     << " has no Unix-domain sockets in Winsock (error " << ::WSAGetLastError() << ")";
    }
    wchar_t szTemp[MAX_PATH];
    ASSERT_NE(0u, ::GetTempPathW(MAX_PATH, szTemp));
    std::string path;
    for (const wchar_t* p = szTemp; *p; ++p)
        path += static_cast<char>(*p);
    path += "hx-net-" + std::to_string(::GetCurrentProcessId()) + ".sock";
    ::DeleteFileA(path.c_str());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.data(), path.size());
    ASSERT_EQ(0, ::bind(local.s, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    ASSERT_EQ(0, ::listen(local.s, 4));
    StreamSocket s;
    EXPECT_TRUE(s.Connect(LocalEndpoint(path)));
    EXPECT_FALSE(s.Connect(LocalEndpoint(path + ".none")));
    EXPECT_EQ(Endpoint::Kind::None, LocalEndpoint("").kind);
    s.Close();
    ::closesocket(local.s);
    local.s = INVALID_SOCKET;
    ::DeleteFileA(path.c_str());
}
