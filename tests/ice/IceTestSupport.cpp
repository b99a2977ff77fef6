/*
 * Helpers shared by the ICE tests turn recorded storage exchanges into short names such as "R6",
 * pick message-box lines out of the UI journal, and give IceRecorderTest a recorder transport with
 * one board on drive E. Outside Windows, CSimBoards starts one pomra-sim process that serves a
 * board per profile on a Unix socket or a TCP port. It sends each board a "status" control request
 * until all of them answer, and on destruction it stops the process and removes its temporary
 * folder. Ctl opens a new connection for every request and uses a small framed protocol with
 * length-prefixed bodies.
 */
#include "ice/IceTestSupport.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ice/IceGlobals.h"
#include "ice/SharedDeviceTable.h"
#include "platform/ui/UiScript.h"
#ifndef _WIN32
#include "sim/ChildProcess.h"
#endif
#include "TestEnv.h"

namespace {

const char* kNames[] = {"W", "R"};

}  // namespace

std::vector<BYTE> Params(const IceExchangeRecord& rec, int nFirst, int nLast)
{
    // The range is inclusive at both ends, so (rec, 2, 5) copies four bytes.
    return std::vector<BYTE>(rec.abCdb.begin() + nFirst, rec.abCdb.begin() + nLast + 1);
}

std::string CommandName(const IceExchangeRecord& rec)
{
    // 0x12 is the SCSI INQUIRY opcode.
    if (rec.abCdb[0] == 0x12)
        return "INQ";
    if (rec.abCdb[0] != ICE_DIR_WRITE && rec.abCdb[0] != ICE_DIR_READ)
        return "?";
    // A bool indexes kNames, so a read whose byte 6 is 6 prints "R6" and a write with 15 there
    // prints "W15".
    return kNames[rec.abCdb[0] == ICE_DIR_READ] + std::to_string(rec.abCdb[6]);
}

std::string CommandList(const std::vector<IceExchangeRecord>& recs)
{
    std::string out;
    for (const auto& r : recs)
        out += (out.empty() ? "" : " ") + CommandName(r);
    return out;
}

std::vector<std::string> BoxLines()
{
    std::vector<std::string> out;
    // Only journal lines that begin with "box " count, so a test can compare message boxes without
    // other UI traffic getting in the way.
    for (const auto& line : platform::ui::Journal())
        if (line.rfind("box ", 0) == 0)
            out.push_back(line);
    return out;
}

void IceRecorderTest::SetUp()
{
    ResetIceGlobals();
    UsePrivateSharedMemory();
    platform::ui::ClearScript();
    platform::ui::ClearJournal();
    UseDrives({{'E', "TST-ICE1"}});
    m_Drv.AttachSession(&m_Session);
}

void IceRecorderTest::TearDown()
{
    m_Drv.API_OZ4710_StopTarget();
    IceLibSetTransport(nullptr);
    SharedDeviceTable().Detach();
}

void IceRecorderTest::UseDrives(std::vector<CIceRecorder::FakeDrive> drives)
{
    m_pRec = std::make_shared<CIceRecorder>(std::move(drives));
    IceLibSetTransport(m_pRec);
}

void IceRecorderTest::Connect(const char* pszScript)
{
    // The dialog script is set before Init so its answers are ready when Init asks, and the
    // records are cleared afterwards so a test sees only its own exchanges.
    platform::ui::SetScript(pszScript);
    ASSERT_EQ(m_Drv.API_OZ4710_Init(1), 0);
    m_pRec->Clear();
}

void IceRecorderTest::AnswerErrorCode(BYTE byCode)
{
    // Every exchange succeeds; only the error-code read has its first data byte replaced, and all
    // other data stays as the recorder produced it.
    m_pRec->SetResponder([byCode](const IceExchangeRecord& rec, BYTE* pData) {
        if (rec.abCdb[0] == ICE_DIR_READ && rec.abCdb[6] == ICE_R_ERR_CODE)
            pData[0] = byCode;
        return TRUE;
    });
}

// --- Simulated board process ------------------------------------------------------------------------
// (On Windows in SimBoardsWin32.cpp.)
#ifndef _WIN32

void UsePrivateSharedMemory()
{
    // The static initializer runs once per process, and the pid in the prefix gives each test
    // process its own shared-memory names.
    static const bool bDone = [] {
        const std::string prefix = "icetest-" + std::to_string(::getpid()) + "-";
        ::setenv("HALVORIN_SHM_PREFIX", prefix.c_str(), 1);
        return true;
    }();
    (void)bDone;
}

std::string ShippedProfile(const std::string& chip)
{
    // A missing profile file yields an empty string.
    std::ifstream in(std::string(HX_SOURCE_DIR) + "/sim/board/profiles/" + chip + ".profile", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// The TCP addresses that pomra-sim's start-up lines name ("pomra-sim: tcp 127.0.0.1:PORT: profile
// NAME"), once its ready line is there; empty until then.
std::vector<std::string> StartedTcpAddresses(const std::string& strOutFile)
{
    std::ifstream in(strOutFile);
    std::vector<std::string> out;
    const std::string head = "pomra-sim: tcp ";
    for (std::string line; std::getline(in, line);) {
        if (line == "pomra-sim: ready")
            return out;
        if (line.rfind(head, 0) == 0)
            out.push_back("tcp:" + line.substr(head.size(), line.find(": profile") - head.size()));
    }
    return {};
}

// A connection to a board's address (see CSimBoards::Socket), or -1.
int ConnectBoard(const std::string& address)
{
    // A "tcp:" address is split at its last colon into host and port; anything else is a Unix
    // socket path, cut to fit sun_path with room left for its terminator.
    const bool bTcp = address.rfind("tcp:", 0) == 0;
    const int fd = ::socket(bTcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in in{};
    sockaddr_un un{};
    if (bTcp) {
        const size_t colon = address.rfind(':');
        in.sin_family = AF_INET;
        in.sin_port = htons(static_cast<uint16_t>(std::stoul(address.substr(colon + 1))));
        ::inet_pton(AF_INET, address.substr(4, colon - 4).c_str(), &in.sin_addr);
    } else {
        un.sun_family = AF_UNIX;
        std::strncpy(un.sun_path, address.c_str(), sizeof un.sun_path - 1);
    }
    const bool bConnected = bTcp ? ::connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0
                                 : ::connect(fd, reinterpret_cast<sockaddr*>(&un), sizeof un) == 0;
    if (bConnected)
        return fd;
    ::close(fd);
    return -1;
}

}  // namespace

CSimBoards::CSimBoards(const std::vector<std::string>& profiles, SimLink link)
{
    UsePrivateSharedMemory();
    // mkdtemp fills in the X's in place; on any failure below, the constructor returns without a
    // running process.
    char tmpl[] = "/tmp/icesim-XXXXXX";
    if (!::mkdtemp(tmpl))
        return;
    m_strDir = tmpl;
    std::vector<std::string> args = {HX_BIN_DIR "/pomra-sim"};
    for (size_t i = 0; i < profiles.size(); ++i) {
        if (link == SimLink::Tcp) {
            args.insert(args.end(), {"--tcp", "0"});  // the ports are read from the start-up lines
        } else {
            m_vecSockets.push_back(m_strDir + "/b" + std::to_string(i) + ".sock");
            args.insert(args.end(), {"--socket", m_vecSockets.back()});
        }
        // Always a file: an empty one gives the board pomra-sim's plain defaults rather than its default board.
        const std::string path = m_strDir + "/p" + std::to_string(i) + ".txt";
        std::ofstream(path) << profiles[i];
        args.push_back("--profile");
        args.push_back(path);
    }
    const std::string strOut = m_strDir + "/out.txt";
    // The child's standard output goes to out.txt, which is where StartedTcpAddresses finds the
    // ports.
    const int fdOut = ::open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fdOut < 0)
        return;
    // The board dies with this process, even when a test aborts.
    const pid_t pid = testproc::SpawnTiedChild(args, {{fdOut, 1}});
    ::close(fdOut);
    if (pid < 0)
        return;
    m_pid = pid;
    // Ready once every board answers (the program also prints a line; the sockets are what counts).
    for (int i = 0; i < 500; ++i) {
        // TCP addresses are read from the output until they appear and are then kept; the loop
        // makes up to 500 tries 10 ms apart, about five seconds.
        if (link == SimLink::Tcp && m_vecSockets.empty())
            m_vecSockets = StartedTcpAddresses(strOut);
        // Fewer sockets than profiles means the boards are not ready yet.
        bool bAll = m_vecSockets.size() == profiles.size();
        for (size_t b = 0; b < m_vecSockets.size() && bAll; ++b) {
            bool bOk = false;
            Ctl(b, "status", &bOk);
            bAll = bOk;
        }
        if (bAll)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    // After a timeout the process is killed and reaped, and m_pid is reset so the destructor
    // leaves it alone.
    m_pid = -1;
}

CSimBoards::~CSimBoards()
{
    if (m_pid > 0) {
        // Asked to quit, the board removes its sockets; one that does not answer in time is killed.
        ::kill(m_pid, SIGTERM);
        bool bGone = false;
        // Up to 500 polls 10 ms apart, about five seconds, before SIGKILL.
        for (int i = 0; i < 500 && !bGone; ++i) {
            bGone = ::waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            if (!bGone)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!bGone) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    std::error_code ec;
    // The error_code overload stops a failed removal from throwing out of the destructor.
    if (!m_strDir.empty())
        std::filesystem::remove_all(m_strDir, ec);
}

std::string CSimBoards::BoardList() const
{
    std::string out;
    // Two sockets A and B give "sim:A,sim:B".
    for (const auto& s : m_vecSockets)
        out += (out.empty() ? "sim:" : ",sim:") + s;
    return out;
}

// Ctl returns the reply body even when the status is not zero. pbOk becomes true only for status 0
// with the whole body read. A failed connection gives an empty string with pbOk false.
std::string CSimBoards::Ctl(size_t i, const std::string& command, bool* pbOk) const
{
    if (pbOk)
        *pbOk = false;
    const int fd = ConnectBoard(m_vecSockets.at(i));
    if (fd < 0)
        return {};
    std::string body;
    // full repeats the read or write until all n bytes have moved, and fails as soon as a call
    // returns 0 or less.
    auto full = [fd](auto op, BYTE* p, size_t n) {
        while (n) {
            const ssize_t r = op(fd, p, n);
            if (r <= 0)
                return false;
            p += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    };
    auto rd = [](int f, BYTE* p, size_t n) { return ::read(f, p, n); };
    auto wr = [](int f, BYTE* p, size_t n) { return ::write(f, p, n); };
    // The request is "PXC1", then the command length as 4 bytes low byte first, then the command;
    // "status" carries 06 00 00 00.
    std::vector<BYTE> req(8 + command.size());
    std::memcpy(req.data(), "PXC1", 4);
    const auto n = static_cast<DWORD>(command.size());
    for (int k = 0; k < 4; ++k)
        req[4 + k] = static_cast<BYTE>(n >> (8 * k));
    std::memcpy(req.data() + 8, command.data(), command.size());
    BYTE head[12];
    if (full(wr, req.data(), req.size()) && full(rd, head, sizeof head) && std::memcmp(head, "PXR1", 4) == 0) {
        // The reply header is "PXR1" followed by a status and a body length, both little-endian;
        // the cast on the top byte keeps the 24-bit shift out of signed int.
        const DWORD status = head[4] | head[5] << 8 | head[6] << 16 | static_cast<DWORD>(head[7]) << 24;
        const DWORD len = head[8] | head[9] << 8 | head[10] << 16 | static_cast<DWORD>(head[11]) << 24;
        // Bodies of 1 MiB or more are refused, which leaves the result empty and pbOk false.
        if (len < (1u << 20)) {
            body.resize(len);
            if (full(rd, reinterpret_cast<BYTE*>(body.data()), len) && pbOk)
                *pbOk = status == 0;
        }
    }
    ::close(fd);
    return body;
}

#endif  // !_WIN32
