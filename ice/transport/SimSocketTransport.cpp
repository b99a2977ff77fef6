#include "ice/transport/SimSocketTransport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "ice/IceProtocol.h"

namespace {

int ConnectUnix(const std::string& strPath) {
  sockaddr_un addr{};
  if (strPath.empty() || strPath.size() >= sizeof addr.sun_path) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, strPath.data(), strPath.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

using Clock = std::chrono::steady_clock;

// Waits for fd to become ready for ev before the deadline.
bool WaitReady(int fd, short ev, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) left = 0;
    pollfd p{fd, ev, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r > 0) return (p.revents & (ev | POLLHUP | POLLERR)) != 0;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool SendAll(int fd, const BYTE* p, size_t n, Clock::time_point deadline) {
  while (n) {
    if (!WaitReady(fd, POLLOUT, deadline)) return false;
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool RecvAll(int fd, BYTE* p, size_t n, Clock::time_point deadline) {
  while (n) {
    if (!WaitReady(fd, POLLIN, deadline)) return false;
    ssize_t r = ::recv(fd, p, n, MSG_DONTWAIT);
    if (r == 0) return false;
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

void PutU32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
DWORD GetU32(const BYTE* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
}

}  // namespace

CSimSocketTransport::CSimSocketTransport(std::vector<IceDrive> boards) : m_vecBoards(std::move(boards)) {}

CSimSocketTransport::~CSimSocketTransport() {
  for (auto& c : m_vecConns)
    if (c->fd >= 0) ::close(c->fd);
}

std::vector<IceDrive> CSimSocketTransport::ListDrives() { return m_vecBoards; }

int CSimSocketTransport::Open(const IceDrive& drive) {
  int fd = ConnectUnix(drive.strPath);
  if (fd < 0) return -1;
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t i = 0;
  while (i < m_vecConns.size() && m_vecConns[i]->bOpen) ++i;
  if (i == m_vecConns.size()) m_vecConns.push_back(std::make_unique<Conn>());
  Conn& conn = *m_vecConns[i];
  std::lock_guard<std::mutex> connLock(conn.mutex);
  conn.strPath = drive.strPath;
  conn.fd = fd;
  conn.bOpen = true;
  return static_cast<int>(i);
}

CSimSocketTransport::Conn* CSimSocketTransport::Find(int nConn) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (nConn < 0 || static_cast<size_t>(nConn) >= m_vecConns.size()) return nullptr;
  return m_vecConns[nConn].get();
}

BOOL CSimSocketTransport::Exchange(int nConn, const BYTE abCdb[16], IceDataDir dir, BYTE* pData,
                                   DWORD dwLen, DWORD dwTimeoutMs) {
  if (dwLen > ICE_MAX_DATA_LENGTH || (dwLen && !pData)) return FALSE;
  Conn* pConn = Find(nConn);
  if (!pConn) return FALSE;
  std::lock_guard<std::mutex> lock(pConn->mutex);
  if (!pConn->bOpen) return FALSE;
  if (pConn->fd < 0) pConn->fd = ConnectUnix(pConn->strPath);
  if (pConn->fd < 0) return FALSE;

  const DWORD dwWire = dir == IceDataDir::None ? 0 : dwLen;
  std::vector<BYTE> req(32 + (dir == IceDataDir::Out ? dwWire : 0), 0);
  std::memcpy(req.data(), "PXQ1", 4);
  std::memcpy(req.data() + 4, abCdb, 16);
  req[20] = dir == IceDataDir::In ? 1 : dir == IceDataDir::Out ? 2 : 0;
  PutU32(req.data() + 24, dwWire);
  PutU32(req.data() + 28, dwTimeoutMs);
  if (dir == IceDataDir::Out && dwWire) std::memcpy(req.data() + 32, pData, dwWire);

  const auto deadline = Clock::now() + std::chrono::milliseconds(dwTimeoutMs);
  BYTE head[12];
  bool bOk = SendAll(pConn->fd, req.data(), req.size(), deadline) &&
             RecvAll(pConn->fd, head, sizeof head, deadline) && std::memcmp(head, "PXA1", 4) == 0;
  DWORD dwIn = bOk ? GetU32(head + 8) : 0;
  const bool bGood = bOk && head[4] == 0;
  if (bOk) {
    // Incoming data belongs to a good read of exactly the requested length; anything else is a
    // broken frame.
    const DWORD dwExpect = bGood && dir == IceDataDir::In ? dwWire : 0;
    bOk = dwIn == dwExpect && (dwIn == 0 || RecvAll(pConn->fd, pData, dwIn, deadline));
  }
  if (!bOk) {
    ::close(pConn->fd);
    pConn->fd = -1;
    return FALSE;
  }
  return bGood ? TRUE : FALSE;
}

void CSimSocketTransport::Close(int nConn) {
  std::lock_guard<std::mutex> tableLock(m_mutex);
  if (nConn < 0 || static_cast<size_t>(nConn) >= m_vecConns.size()) return;
  Conn* pConn = m_vecConns[nConn].get();
  std::lock_guard<std::mutex> lock(pConn->mutex);
  if (pConn->fd >= 0) ::close(pConn->fd);
  pConn->fd = -1;
  pConn->bOpen = false;
}
