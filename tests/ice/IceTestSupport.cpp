#include "ice/IceTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "sim/ChildProcess.h"

namespace {

const char* kNames[] = {"W", "R"};

}  // namespace

std::vector<BYTE> Params(const IceExchangeRecord& rec, int nFirst, int nLast) {
  return std::vector<BYTE>(rec.abCdb.begin() + nFirst, rec.abCdb.begin() + nLast + 1);
}

std::string CommandName(const IceExchangeRecord& rec) {
  if (rec.abCdb[0] == 0x12) return "INQ";
  if (rec.abCdb[0] != ICE_DIR_WRITE && rec.abCdb[0] != ICE_DIR_READ) return "?";
  return kNames[rec.abCdb[0] == ICE_DIR_READ] + std::to_string(rec.abCdb[6]);
}

std::string CommandList(const std::vector<IceExchangeRecord>& recs) {
  std::string out;
  for (const auto& r : recs) out += (out.empty() ? "" : " ") + CommandName(r);
  return out;
}

std::vector<std::string> BoxLines() {
  std::vector<std::string> out;
  for (const auto& line : platform::ui::Journal())
    if (line.rfind("box ", 0) == 0) out.push_back(line);
  return out;
}

void IceRecorderTest::SetUp() {
  ResetIceGlobals();
  UsePrivateSharedMemory();
  platform::ui::ClearScript();
  platform::ui::ClearJournal();
  UseDrives({{'E', "TST-ICE1"}});
  m_Drv.AttachSession(&m_Session);
}

void IceRecorderTest::TearDown() {
  m_Drv.API_OZ4710_StopTarget();
  IceLibSetTransport(nullptr);
  SharedDeviceTable().Detach();
}

void IceRecorderTest::UseDrives(std::vector<CIceRecorder::FakeDrive> drives) {
  m_pRec = std::make_shared<CIceRecorder>(std::move(drives));
  IceLibSetTransport(m_pRec);
}

void IceRecorderTest::Connect(const char* pszScript) {
  platform::ui::SetScript(pszScript);
  ASSERT_EQ(m_Drv.API_OZ4710_Init(1), 0);
  m_pRec->Clear();
}

void IceRecorderTest::AnswerErrorCode(BYTE byCode) {
  m_pRec->SetResponder([byCode](const IceExchangeRecord& rec, BYTE* pData) {
    if (rec.abCdb[0] == ICE_DIR_READ && rec.abCdb[6] == ICE_R_ERR_CODE) pData[0] = byCode;
    return TRUE;
  });
}

// --- Simulated board process ------------------------------------------------------------------------

void UsePrivateSharedMemory() {
  static const bool bDone = [] {
    const std::string prefix = "icetest-" + std::to_string(::getpid()) + "-";
    ::setenv("HALVORIN_SHM_PREFIX", prefix.c_str(), 1);
    return true;
  }();
  (void)bDone;
}

std::string ShippedProfile(const std::string& chip) {
  std::ifstream in(std::string(HX_SOURCE_DIR) + "/sim/board/profiles/" + chip + ".profile", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

CSimBoards::CSimBoards(const std::vector<std::string>& profiles) {
  UsePrivateSharedMemory();
  char tmpl[] = "/tmp/icesim-XXXXXX";
  if (!::mkdtemp(tmpl)) return;
  m_strDir = tmpl;
  std::vector<std::string> args = {HX_BIN_DIR "/pomra-sim"};
  for (size_t i = 0; i < profiles.size(); ++i) {
    m_vecSockets.push_back(m_strDir + "/b" + std::to_string(i) + ".sock");
    args.push_back("--socket");
    args.push_back(m_vecSockets.back());
    // Always a file: an empty one gives the board pomra-sim's plain defaults rather than its default board.
    const std::string path = m_strDir + "/p" + std::to_string(i) + ".txt";
    std::ofstream(path) << profiles[i];
    args.push_back("--profile");
    args.push_back(path);
  }
  const int fdOut = ::open((m_strDir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fdOut < 0) return;
  // The board dies with this process, even when a test aborts.
  const pid_t pid = testproc::SpawnTiedChild(args, {{fdOut, 1}});
  ::close(fdOut);
  if (pid < 0) return;
  m_pid = pid;
  // Ready once every socket answers (the program also prints a line; the sockets are what counts).
  for (int i = 0; i < 500; ++i) {
    bool bAll = true;
    for (size_t b = 0; b < m_vecSockets.size() && bAll; ++b) {
      bool bOk = false;
      Ctl(b, "status", &bOk);
      bAll = bOk;
    }
    if (bAll) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

CSimBoards::~CSimBoards() {
  if (m_pid > 0) {
    // Asked to quit, the board removes its sockets; one that does not answer in time is killed.
    ::kill(m_pid, SIGTERM);
    bool bGone = false;
    for (int i = 0; i < 500 && !bGone; ++i) {
      bGone = ::waitpid(m_pid, nullptr, WNOHANG) == m_pid;
      if (!bGone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!bGone) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  std::error_code ec;
  if (!m_strDir.empty()) std::filesystem::remove_all(m_strDir, ec);
}

std::string CSimBoards::BoardList() const {
  std::string out;
  for (const auto& s : m_vecSockets) out += (out.empty() ? "sim:" : ",sim:") + s;
  return out;
}

std::string CSimBoards::Ctl(size_t i, const std::string& command, bool* pbOk) const {
  if (pbOk) *pbOk = false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, m_vecSockets.at(i).c_str(), sizeof addr.sun_path - 1);
  std::string body;
  auto full = [fd](auto op, BYTE* p, size_t n) {
    while (n) {
      const ssize_t r = op(fd, p, n);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<size_t>(r);
    }
    return true;
  };
  auto rd = [](int f, BYTE* p, size_t n) { return ::read(f, p, n); };
  auto wr = [](int f, BYTE* p, size_t n) { return ::write(f, p, n); };
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::vector<BYTE> req(8 + command.size());
    std::memcpy(req.data(), "PXC1", 4);
    const auto n = static_cast<DWORD>(command.size());
    for (int k = 0; k < 4; ++k) req[4 + k] = static_cast<BYTE>(n >> (8 * k));
    std::memcpy(req.data() + 8, command.data(), command.size());
    BYTE head[12];
    if (full(wr, req.data(), req.size()) && full(rd, head, sizeof head) && std::memcmp(head, "PXR1", 4) == 0) {
      const DWORD status = head[4] | head[5] << 8 | head[6] << 16 | static_cast<DWORD>(head[7]) << 24;
      const DWORD len = head[8] | head[9] << 8 | head[10] << 16 | static_cast<DWORD>(head[11]) << 24;
      body.resize(len);
      if (len < (1u << 20) && full(rd, reinterpret_cast<BYTE*>(body.data()), len) && pbOk) *pbOk = status == 0;
    }
  }
  ::close(fd);
  return body;
}
