// Simulated boards, one stream per board: a Unix socket, or TCP on a loopback address (the only
// kind a Windows build can reach under Wine). The framing is the one the simulated board serves (a
// request of magic "PXQ1", CDB, direction, length, time-out and outgoing data; an answer of magic
// "PXA1", SCSI status, length and incoming data).
//
// A connection whose answer is late or malformed is dropped, so a late answer never lands in the
// next exchange; the next exchange on that connection connects again. Such a failure, or a board that
// cannot be reached, is a lost link; an answer with a failed status is a refusal.
#pragma once
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "ice/transport/IceTransport.h"
#include "platform/net/StreamSocket.h"

// Where a board's address (an IceDrive's path) leads: "tcp:A.B.C.D:PORT" on a loopback address, or
// else the path of a Unix socket. Kind None for a TCP address that is malformed or not loopback.
platform::net::Endpoint SimBoardEndpoint(std::string_view strAddress);

class CSimSocketTransport : public CIceTransport {
public:
    explicit CSimSocketTransport(std::vector<IceDrive> boards);
    ~CSimSocketTransport() override;

    std::vector<IceDrive> ListDrives() override;
    int Open(const IceDrive& drive) override;
    BOOL Exchange(int nConn, const BYTE abCdb[16], IceDataDir dir, BYTE* pData, DWORD dwLen,
                  DWORD dwTimeoutMs) override;
    void Close(int nConn) override;
    // The HALVORIN_BOARDS entry.
    std::string UserName(const IceDrive& drive) const override { return "sim:" + drive.strPath; }
    bool LastFailureLost(int nConn) override;

private:
    struct Conn {
        std::mutex mutex;
        platform::net::Endpoint endpoint;
        platform::net::StreamSocket socket;
        bool bOpen = false;
        bool bLastLost = false;
    };
    std::vector<IceDrive> m_vecBoards;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Conn>> m_vecConns;

    Conn* Find(int nConn);
};
