// Simulated boards reached over Unix stream sockets, one socket per board, in the framing the
// simulated board serves (a request of magic "PXQ1", CDB, direction, length, time-out and outgoing
// data; an answer of magic "PXA1", SCSI status, length and incoming data).
//
// A connection whose answer is late or malformed is dropped, so a late answer never lands in the
// next exchange; the next exchange on that connection connects again.
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "ice/transport/IceTransport.h"

class CSimSocketTransport : public CIceTransport {
 public:
  explicit CSimSocketTransport(std::vector<IceDrive> boards);
  ~CSimSocketTransport() override;

  std::vector<IceDrive> ListDrives() override;
  int Open(const IceDrive& drive) override;
  BOOL Exchange(int nConn, const BYTE abCdb[16], IceDataDir dir, BYTE* pData, DWORD dwLen,
                DWORD dwTimeoutMs) override;
  void Close(int nConn) override;

 private:
  struct Conn {
    std::mutex mutex;
    std::string strPath;
    int fd = -1;
    bool bOpen = false;
  };
  std::vector<IceDrive> m_vecBoards;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<Conn>> m_vecConns;

  Conn* Find(int nConn);
};
