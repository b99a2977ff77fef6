// The simulated boards of the Windows tests: the Linux pomra-sim, which Wine starts directly, serving
// each board on a TCP port of 127.0.0.1 that it picks and names on its standard output.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "TestEnv.h"
#include "WinTestProcess.h"
#include "ice/SimBoardProcess.h"

void UsePrivateSharedMemory()
{
    static const bool bDone = [] {
        const std::string prefix = "icetest-" + std::to_string(::GetCurrentProcessId()) + "-";
        ::setenv("HALVORIN_SHM_PREFIX", prefix.c_str(), 1);
        return true;
    }();
    (void)bDone;
}

std::string ShippedProfile(const std::string& chip)
{
    std::ifstream in(std::string(HX_SOURCE_DIR) + "/sim/board/profiles/" + chip + ".profile", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// The addresses of pomra-sim's start-up lines ("pomra-sim: tcp 127.0.0.1:PORT: profile NAME") once
// its ready line is there; empty until then.
std::vector<std::string> StartedTcpAddresses(const std::string& strOutFile)
{
    std::ifstream in(strOutFile);
    std::vector<std::string> out;
    const std::string head = "pomra-sim: tcp ";
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "pomra-sim: ready")
            return out;
        if (line.rfind(head, 0) == 0)
            out.push_back("tcp:" + line.substr(head.size(), line.find(": profile") - head.size()));
    }
    return {};
}

// A connection to "tcp:127.0.0.1:PORT", or INVALID_SOCKET.
SOCKET ConnectBoard(const std::string& address)
{
    static const bool bStarted = [] {
        WSADATA wsa;
        return ::WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    }();
    const size_t colon = address.rfind(':');
    if (!bStarted || address.rfind("tcp:", 0) != 0 || colon == std::string::npos)
        return INVALID_SOCKET;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = ::htons(static_cast<u_short>(std::stoul(address.substr(colon + 1))));
    in.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return s;
    if (::connect(s, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0)
        return s;
    ::closesocket(s);
    return INVALID_SOCKET;
}

bool SendAll(SOCKET s, const char* p, size_t n)
{
    while (n) {
        const int r = ::send(s, p, static_cast<int>(n), 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool RecvAll(SOCKET s, char* p, size_t n)
{
    while (n) {
        const int r = ::recv(s, p, static_cast<int>(n), 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

DWORD GetU32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

}  // namespace

CSimBoards::CSimBoards(const std::vector<std::string>& profiles, SimLink)
{
    UsePrivateSharedMemory();
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec) /
        ("icesim-" + std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    if (ec || !std::filesystem::create_directories(dir, ec))
        return;
    m_strDir = dir.string();
    std::vector<std::string> args = {HX_BIN_DIR "/pomra-sim", "--idle-exit", testproc::kStandInIdleExit};
    for (size_t i = 0; i < profiles.size(); ++i) {
        // Always a file: an empty one gives the board pomra-sim's plain defaults rather than its default
        // board. The Linux program reads the file by its Linux path.
        const auto path = dir / ("p" + std::to_string(i) + ".txt");
        std::ofstream(path, std::ios::binary) << profiles[i];
        args.insert(args.end(), {"--tcp", "0", "--profile", testproc::LinuxPath(path.string())});
    }
    // Its start-up lines and any complaint go to a file of ours: under Wine the Linux program runs
    // detached and may outlive the test, so it must not hold the test's own streams.
    const std::string strOut = (dir / "out.txt").string();
    const testproc::Started started = testproc::Launch(args, strOut, {}, true);
    if (!started.bStarted)
        return;
    m_hProcess = started.hProcess;
    // Ready once every board answers: the ports come from the start-up lines.
    for (int i = 0; i < 1000; ++i) {
        if (m_vecSockets.empty())
            m_vecSockets = StartedTcpAddresses(strOut);
        bool bAll = m_vecSockets.size() == profiles.size();
        for (size_t b = 0; b < m_vecSockets.size() && bAll; ++b) {
            bool bOk = false;
            Ctl(b, "status", &bOk);
            bAll = bOk;
        }
        if (bAll) {
            m_pid = m_hProcess ? static_cast<int>(::GetProcessId(m_hProcess)) : 0;
            if (m_pid <= 0)
                m_pid = 1;
            return;
        }
        if (m_hProcess && ::WaitForSingleObject(m_hProcess, 0) == WAIT_OBJECT_0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(strOut);
    std::fprintf(stderr, "pomra-sim did not serve its boards:\n%s\n",
                 std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    Stop();
}

void CSimBoards::Stop()
{
    // One "quit" ends the program and every board it serves. Without a process handle (the Linux
    // program under Wine) its end is seen as its port closing.
    if (!m_vecSockets.empty())
        Ctl(0, "quit");
    if (m_hProcess) {
        testproc::Wait(m_hProcess, 5000);
        m_hProcess = nullptr;
    } else {
        for (int i = 0; i < 500 && !m_vecSockets.empty(); ++i) {
            const SOCKET s = ConnectBoard(m_vecSockets[0]);
            if (s == INVALID_SOCKET)
                break;
            ::closesocket(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    m_pid = -1;
}

CSimBoards::~CSimBoards()
{
    Stop();
    std::error_code ec;
    if (!m_strDir.empty())
        std::filesystem::remove_all(m_strDir, ec);
}

std::string CSimBoards::BoardList() const
{
    std::string out;
    for (const auto& s : m_vecSockets)
        out += (out.empty() ? "sim:" : ",sim:") + s;
    return out;
}

std::string CSimBoards::Ctl(size_t i, const std::string& command, bool* pbOk) const
{
    if (pbOk)
        *pbOk = false;
    if (i >= m_vecSockets.size())
        return {};
    const SOCKET s = ConnectBoard(m_vecSockets[i]);
    if (s == INVALID_SOCKET)
        return {};
    std::string body;
    std::string req = "PXC1";
    const auto n = static_cast<DWORD>(command.size());
    for (int k = 0; k < 4; ++k)
        req += static_cast<char>(n >> (8 * k));
    req += command;
    unsigned char head[12];
    if (SendAll(s, req.data(), req.size()) && RecvAll(s, reinterpret_cast<char*>(head), sizeof head) &&
        std::memcmp(head, "PXR1", 4) == 0) {
        const DWORD status = GetU32(head + 4);
        const DWORD len = GetU32(head + 8);
        if (len < (1u << 20)) {
            body.resize(len);
            if (RecvAll(s, body.data(), len) && pbOk)
                *pbOk = status == 0;
        }
    }
    ::closesocket(s);
    return body;
}
