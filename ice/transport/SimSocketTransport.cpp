/*
 * Carries SCSI-style exchanges to simulated boards over stream sockets, one connection slot per
 * Open. Open connects, then takes the first closed slot in a table that only grows, so a
 * connection number stays valid and may be reused after Close. Exchange writes one fixed-layout
 * request and reads a 12-byte answer head plus any incoming data, all against one deadline. It
 * closes the socket on any send, framing or time-out failure, and the next call reconnects. A
 * slot's mutex is never held while the table mutex is being taken.
 */
#include "ice/transport/SimSocketTransport.h"

#include <chrono>
#include <cstring>

#include "ice/IceProtocol.h"

namespace {

// Little-endian: 0x12345678 is stored as the bytes 78 56 34 12.
void PutU32(BYTE* p, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}
// The top byte is widened to DWORD before its 24-bit shift, since shifting a promoted int byte of
// 0x80 or more that far would overflow.
DWORD GetU32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

}  // namespace

platform::net::Endpoint SimBoardEndpoint(std::string_view strAddress)
{
    if (strAddress.substr(0, 4) == "tcp:")
        return platform::net::ParseLoopbackAddress(strAddress.substr(4));
    return platform::net::LocalEndpoint(std::string(strAddress));
}

CSimSocketTransport::CSimSocketTransport(std::vector<IceDrive> boards) : m_vecBoards(std::move(boards)) { }

CSimSocketTransport::~CSimSocketTransport() = default;

std::vector<IceDrive> CSimSocketTransport::ListDrives() { return m_vecBoards; }

int CSimSocketTransport::Open(const IceDrive& drive)
{
    const platform::net::Endpoint endpoint = SimBoardEndpoint(drive.strPath);
    platform::net::StreamSocket socket;
    // The connect happens before any lock is taken, so a slow board does not hold up other
    // connections.
    if (!socket.Connect(endpoint))
        return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t i = 0;
    // Reuses the first closed slot and appends a new one only when every slot is open.
    while (i < m_vecConns.size() && m_vecConns[i]->bOpen)
        ++i;
    if (i == m_vecConns.size())
        m_vecConns.push_back(std::make_unique<Conn>());
    Conn& conn = *m_vecConns[i];
    std::lock_guard<std::mutex> connLock(conn.mutex);
    conn.endpoint = endpoint;
    conn.socket = std::move(socket);
    conn.bOpen = true;
    return static_cast<int>(i);
}

// Only the table lock is held here; the returned slot stays valid after it is released because
// slots are never removed from the table.
CSimSocketTransport::Conn* CSimSocketTransport::Find(int nConn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nConn < 0 || static_cast<size_t>(nConn) >= m_vecConns.size())
        return nullptr;
    return m_vecConns[nConn].get();
}

BOOL CSimSocketTransport::Exchange(int nConn, const BYTE abCdb[16], IceDataDir dir, BYTE* pData, DWORD dwLen,
                                   DWORD dwTimeoutMs)
{
    // Rejects an oversized length, or a nonzero length with no buffer, before the connection is
    // touched.
    if (dwLen > ICE_MAX_DATA_LENGTH || (dwLen && !pData))
        return FALSE;
    Conn* pConn = Find(nConn);
    if (!pConn)
        return FALSE;
    std::lock_guard<std::mutex> lock(pConn->mutex);
    if (!pConn->bOpen)
        return FALSE;
    // Set up front so every early return below reports a lost link; only a complete, well-formed
    // answer clears it.
    pConn->bLastLost = true;
    // A socket closed by an earlier failed exchange is reconnected here.
    if (!pConn->socket.IsOpen() && !pConn->socket.Connect(pConn->endpoint))
        return FALSE;

    // With no data phase the wire length is 0, whatever dwLen says.
    const DWORD dwWire = dir == IceDataDir::None ? 0 : dwLen;
    // Request layout: magic at 0-3, CDB at 4-19, direction byte 20 (1 in, 2 out, 0 none), 21-23
    // zero, length at 24-27, time-out at 28-31, then outgoing data; an Out of 512 bytes makes 544
    // bytes.
    std::vector<BYTE> req(32 + (dir == IceDataDir::Out ? dwWire : 0), 0);
    std::memcpy(req.data(), "PXQ1", 4);
    std::memcpy(req.data() + 4, abCdb, 16);
    req[20] = dir == IceDataDir::In ? 1 : dir == IceDataDir::Out ? 2 : 0;
    PutU32(req.data() + 24, dwWire);
    PutU32(req.data() + 28, dwTimeoutMs);
    if (dir == IceDataDir::Out && dwWire)
        std::memcpy(req.data() + 32, pData, dwWire);

    // One deadline covers sending, the answer head and the incoming data together.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwTimeoutMs);
    platform::net::StreamSocket& socket = pConn->socket;
    BYTE head[12];
    bool bOk = socket.SendAll(req.data(), req.size(), deadline) && socket.ReceiveExactly(head, sizeof head, deadline) &&
        std::memcmp(head, "PXA1", 4) == 0;
    const DWORD dwIn = bOk ? GetU32(head + 8) : 0;
    // Byte 4 of the head is the status, 0 for success; the incoming length sits at bytes 8-11.
    const bool bGood = bOk && head[4] == 0;
    if (bOk) {
        // Incoming data belongs to a good read of exactly the requested length; anything else is a
        // broken frame.
        const DWORD dwExpect = bGood && dir == IceDataDir::In ? dwWire : 0;
        // A good In of 512 bytes must announce 512 and deliver them; a refused In, or any Out or
        // None, must announce 0.
        bOk = dwIn == dwExpect && (dwIn == 0 || socket.ReceiveExactly(pData, dwIn, deadline));
    }
    if (!bOk) {
        socket.Close();
        return FALSE;
    }
    // Reached only after a complete answer, so a refusal (nonzero status) returns FALSE with the
    // link not lost.
    pConn->bLastLost = false;
    return bGood ? TRUE : FALSE;
}

// False for a connection number outside the table.
bool CSimSocketTransport::LastFailureLost(int nConn)
{
    Conn* pConn = Find(nConn);
    if (!pConn)
        return false;
    std::lock_guard<std::mutex> lock(pConn->mutex);
    return pConn->bLastLost;
}

void CSimSocketTransport::Close(int nConn)
{
    // Same lock order as Open: the table first, then the slot.
    std::lock_guard<std::mutex> tableLock(m_mutex);
    if (nConn < 0 || static_cast<size_t>(nConn) >= m_vecConns.size())
        return;
    Conn* pConn = m_vecConns[nConn].get();
    std::lock_guard<std::mutex> lock(pConn->mutex);
    pConn->socket.Close();
    // The slot is kept in the table and is free for the next Open.
    pConn->bOpen = false;
}
