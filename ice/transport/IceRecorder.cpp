/*
 * Records every exchange under one mutex and then either hands it to the inner transport or
 * answers it from the fake drives and the responder. Connection numbers are positions in a
 * connection list that only grows. A closed number is therefore never handed out again and stays
 * refused, and when forwarding each number maps to the inner transport's own number. The responder
 * and the inner transport are called outside the lock, so a responder may itself call Records.
 */
#include "ice/transport/IceRecorder.h"

#include <algorithm>
#include <cstring>

CIceRecorder::CIceRecorder(std::shared_ptr<CIceTransport> pInner) : m_pInner(std::move(pInner)) { }

CIceRecorder::CIceRecorder(std::vector<FakeDrive> drives) : m_vecDrives(std::move(drives))
{
    // Sorted by key so that ListDrives yields candidates in key order, as the transport seam
    // requires, whatever order the test passed them in.
    std::sort(m_vecDrives.begin(), m_vecDrives.end(),
              [](const FakeDrive& a, const FakeDrive& b) { return a.byKey < b.byKey; });
}

void CIceRecorder::SetResponder(Responder fn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fnRespond = std::move(fn);
}

std::vector<IceExchangeRecord> CIceRecorder::Records(bool bWithInquiry) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<IceExchangeRecord> out;
    // INQUIRY (operation code 0x12) is dropped unless asked for, so a test compares only the board
    // commands that follow a search.
    for (const auto& rec : m_vecRecords)
        if (bWithInquiry || rec.abCdb[0] != 0x12)
            out.push_back(rec);
    return out;
}

void CIceRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecRecords.clear();
}

int CIceRecorder::OpenCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nOpenCount;
}

std::vector<IceDrive> CIceRecorder::ListDrives()
{
    if (m_pInner)
        return m_pInner->ListDrives();
    std::vector<IceDrive> out;
    for (const auto& d : m_vecDrives)
        out.push_back({d.byKey, std::string(1, static_cast<char>(d.byKey))});
    return out;
}

int CIceRecorder::Open(const IceDrive& drive)
{
    int nInner = 0;
    if (m_pInner) {
        nInner = m_pInner->Open(drive);
        if (nInner < 0)
            return -1;
    } else if (std::none_of(m_vecDrives.begin(), m_vecDrives.end(),
                            [&](const FakeDrive& d) { return d.byKey == drive.byKey; })) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecConns.push_back({nInner, drive.byKey, true});
    // Counts every successful open, whether or not it was closed later.
    ++m_nOpenCount;
    return static_cast<int>(m_vecConns.size() - 1);
}

BOOL CIceRecorder::Exchange(int nConn, const BYTE abCdb[16], IceDataDir dir, BYTE* pData, DWORD dwLen,
                            DWORD dwTimeoutMs)
{
    IceExchangeRecord rec;
    Conn conn;
    Responder fn;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (nConn < 0 || static_cast<size_t>(nConn) >= m_vecConns.size() || !m_vecConns[nConn].bOpen)
            return FALSE;
        conn = m_vecConns[nConn];
        rec.byKey = conn.byKey;
        std::memcpy(rec.abCdb.data(), abCdb, 16);
        rec.dir = dir;
        rec.dwLen = dwLen;
        rec.dwTimeoutMs = dwTimeoutMs;
        // The outgoing bytes are copied into the record, so the record keeps what was sent.
        if (dir == IceDataDir::Out && dwLen)
            rec.vecOut.assign(pData, pData + dwLen);
        // The record is stored before the exchange runs, so a failing exchange is recorded too.
        m_vecRecords.push_back(rec);
        fn = m_fnRespond;
    }
    if (m_pInner)
        return m_pInner->Exchange(conn.nInner, abCdb, dir, pData, dwLen, dwTimeoutMs);

    // Reads start zeroed, so a responder that fills nothing yields zeros.
    if (dir == IceDataDir::In && dwLen)
        std::memset(pData, 0, dwLen);
    if (abCdb[0] == 0x12) {
        for (const auto& d : m_vecDrives) {
            if (d.byKey != conn.byKey)
                continue;
            // The identity lands from byte 36, clipped to the buffer: with dwLen 40 only its first
            // 4 characters are copied. A connection whose key has no fake drive fails.
            if (dir == IceDataDir::In && dwLen > 36)
                std::memcpy(pData + 36, d.strIdentity.data(), std::min<size_t>(d.strIdentity.size(), dwLen - 36));
            return TRUE;
        }
        return FALSE;
    }
    // Without a responder every non-INQUIRY exchange succeeds. kLost (-1) marks the connection
    // lost, and it fails like FALSE; any value other than TRUE fails.
    const BOOL bResult = fn ? fn(rec, pData) : TRUE;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecConns[nConn].bLastLost = bResult == kLost;
    return bResult == TRUE ? TRUE : FALSE;
}

bool CIceRecorder::LastFailureLost(int nConn)
{
    int nInner = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (nConn < 0 || static_cast<size_t>(nConn) >= m_vecConns.size())
            return false;
        // With no inner transport, this answers from the flag the last faked non-INQUIRY exchange
        // left.
        if (!m_pInner)
            return m_vecConns[nConn].bLastLost;
        nInner = m_vecConns[nConn].nInner;
    }
    return m_pInner->LastFailureLost(nInner);
}

void CIceRecorder::Close(int nConn)
{
    int nInner = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (nConn < 0 || static_cast<size_t>(nConn) >= m_vecConns.size() || !m_vecConns[nConn].bOpen)
            return;
        // The slot is kept and only flagged closed, so its number is refused from then on.
        m_vecConns[nConn].bOpen = false;
        nInner = m_vecConns[nConn].nInner;
    }
    if (m_pInner)
        m_pInner->Close(nInner);
}
