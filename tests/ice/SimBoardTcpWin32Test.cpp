// The driver's board transport under Wine reaches the simulated board over TCP: pomra-sim is the Linux
// program of the Linux build (build/bin/pomra-sim, or HX_POMRA_SIM), which Wine starts as it is.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "WinTestProcess.h"
#include "ice/transport/SimSocketTransport.h"

namespace {

std::string PomraSimPath()
{
    if (const char* psz = std::getenv("HX_POMRA_SIM"))
        return psz;
    return HX_SOURCE_DIR "/build/bin/pomra-sim";
}

struct OwnedHandle {
    HANDLE h = nullptr;
    ~OwnedHandle()
    {
        if (h)
            ::CloseHandle(h);
    }
};

// A port of 127.0.0.1 that was free a moment ago; 0 when none could be had.
std::uint16_t FreePort()
{
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 0;
    std::uint16_t port = 0;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    if (s != INVALID_SOCKET && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (s != INVALID_SOCKET)
        ::closesocket(s);
    ::WSACleanup();
    return port;
}

// A pomra-sim on a port of 127.0.0.1, told to quit through its control frame at the end (or on its own
// once idle, when this test is killed). Under Wine a
// Unix program's output does not reach a pipe of ours, so the port is picked here, not read from it.
class CPomraSim {
public:
    explicit CPomraSim(const std::string& strUnixPath)
    {
        const std::uint16_t port = FreePort();
        if (port == 0)
            return;
        std::wstring exe = L"Z:";
        for (char c : strUnixPath)
            exe += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
        std::wstring cmd = L"\"" + exe + L"\" --tcp " + std::to_wstring(port) + L" --idle-exit " +
            platform::win::Widen(testproc::kStandInIdleExit);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return;
        m_Process.h = pi.hProcess;
        ::CloseHandle(pi.hThread);
        // Listening once it answers a connection.
        const std::string strAddress = "127.0.0.1:" + std::to_string(port);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            platform::net::StreamSocket s;
            if (s.Connect(platform::net::ParseLoopbackAddress(strAddress))) {
                m_strAddress = "tcp:" + strAddress;
                break;
            }
            ::Sleep(50);
        }
    }
    ~CPomraSim()
    {
        if (!m_strAddress.empty()) {
            platform::net::StreamSocket s;
            if (s.Connect(platform::net::ParseLoopbackAddress(m_strAddress.substr(4)))) {
                const char frame[12] = {'P', 'X', 'C', '1', 4, 0, 0, 0, 'q', 'u', 'i', 't'};
                char reply[12];
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                if (s.SendAll(frame, sizeof frame, deadline))
                    s.ReceiveExactly(reply, sizeof reply, deadline);
            }
        }
        if (m_Process.h && ::WaitForSingleObject(m_Process.h, 10000) != WAIT_OBJECT_0)
            ::TerminateProcess(m_Process.h, 1);
    }
    // "tcp:127.0.0.1:PORT", empty when the program did not start listening.
    const std::string& Address() const { return m_strAddress; }

private:
    OwnedHandle m_Process;
    std::string m_strAddress;
};

}  // namespace

TEST(SimBoardTcpWin32, TransportReachesPomraSim)
{
    const std::string strPath = PomraSimPath();
    ASSERT_TRUE(std::filesystem::exists("Z:" + strPath))
        << "no Linux pomra-sim at " << strPath << " (build the Linux build, or set HX_POMRA_SIM)";
    CPomraSim sim(strPath);
    ASSERT_FALSE(sim.Address().empty()) << "pomra-sim did not listen";

    CSimSocketTransport transport({IceDrive{'E', sim.Address(), sim.Address()}});
    const int nConn = transport.Open(transport.ListDrives().at(0));
    ASSERT_GE(nConn, 0);
    const BYTE abInquiry[16] = {0x12, 0, 0, 0, 56};
    BYTE abData[56] = {};
    ASSERT_TRUE(transport.Exchange(nConn, abInquiry, IceDataDir::In, abData, sizeof abData, 5000));
    EXPECT_EQ(0, std::memcmp(abData + 8, "POMRA   ", 8));
    EXPECT_EQ(0, std::memcmp(abData + 36, "POMRA-51", 8));
    transport.Close(nConn);

    // A board address off the loopback network is not reached.
    EXPECT_LT(transport.Open(IceDrive{'F', "tcp:10.0.0.1:" + sim.Address().substr(sim.Address().rfind(':') + 1)}), 0);
}
