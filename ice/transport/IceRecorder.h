// A transport for byte-exact tests: it records every exchange (drive key, command descriptor,
// direction, length, outgoing data) and either passes it on to another transport or answers it itself
// as a set of fake drives: INQUIRY gets the drive's identity, every other command the responder's
// answer (by default success with zeroed data).
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ice/transport/IceTransport.h"

struct IceExchangeRecord {
    BYTE byKey = 0;
    std::array<BYTE, 16> abCdb{};
    IceDataDir dir = IceDataDir::None;
    DWORD dwLen = 0;
    std::vector<BYTE> vecOut;  // the outgoing data of a write
    DWORD dwTimeoutMs = 0;
};

class CIceRecorder : public CIceTransport {
public:
    // Answers an exchange in place of a board; fills pData for reads; FALSE fails the exchange, kLost
    // fails it as a board that did not answer.
    using Responder = std::function<BOOL(const IceExchangeRecord& rec, BYTE* pData)>;
    static constexpr BOOL kLost = -1;

    // Records and forwards to pInner.
    explicit CIceRecorder(std::shared_ptr<CIceTransport> pInner);
    // Plays the given drives itself; an identity is the text at INQUIRY bytes 36-43.
    struct FakeDrive {
        BYTE byKey;
        std::string strIdentity;
    };
    explicit CIceRecorder(std::vector<FakeDrive> drives);

    void SetResponder(Responder fn);
    // Records of every exchange after the last Clear, INQUIRY included unless filtered.
    std::vector<IceExchangeRecord> Records(bool bWithInquiry = false) const;
    void Clear();
    int OpenCount() const;

    std::vector<IceDrive> ListDrives() override;
    int Open(const IceDrive& drive) override;
    BOOL Exchange(int nConn, const BYTE abCdb[16], IceDataDir dir, BYTE* pData, DWORD dwLen,
                  DWORD dwTimeoutMs) override;
    void Close(int nConn) override;
    bool LastFailureLost(int nConn) override;

private:
    struct Conn {
        int nInner = -1;
        BYTE byKey = 0;
        bool bOpen = false;
        bool bLastLost = false;
    };
    std::shared_ptr<CIceTransport> m_pInner;
    std::vector<FakeDrive> m_vecDrives;
    Responder m_fnRespond;
    mutable std::mutex m_mutex;
    std::vector<Conn> m_vecConns;
    std::vector<IceExchangeRecord> m_vecRecords;
    int m_nOpenCount = 0;
};
