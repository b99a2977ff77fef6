/*
 * Drives the board on Windows through DeviceIoControl with IOCTL_SCSI_PASS_THROUGH_DIRECT, routing
 * each system call through CScsiPassThroughSysOps. ListDrives turns the logical-drive mask into
 * keys C to Z. Open wraps the volume handle in a CDrive and puts it in the first free slot of
 * m_vecDrives. Exchange copies that slot's shared pointer under the mutex and runs the request
 * without the lock. A CDrive closes its handle when the last pointer to it goes, so Close only
 * empties the slot, and an exchange already running keeps its handle until it returns.
 */
#include "ice/transport/ScsiPassThroughTransport.h"

#include <winioctl.h>
// After <winioctl.h>, whose control-code macros it uses.
#include <ntddscsi.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ice/IceProtocol.h"
#include "platform/runtime/DebugOutput.h"

// The record the system reads; its layout differs between the 32-bit and the 64-bit system.
#if defined(_WIN64)
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 56);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == 24);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == 32);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == 36);
#else
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 44);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == 20);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == 24);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == 28);
#endif
// These fields precede the pointer and sit at the same offsets on both widths; any other header
// layout stops the build.
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataIn) == 8);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength) == 12);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue) == 16);

DWORD CScsiPassThroughSysOps::LogicalDrives() { return ::GetLogicalDrives(); }
UINT CScsiPassThroughSysOps::DriveType(const wchar_t* pszRoot) { return ::GetDriveTypeW(pszRoot); }

HANDLE CScsiPassThroughSysOps::Open(const wchar_t* pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition,
                                    DWORD dwFlags)
{
    return ::CreateFileW(pszPath, dwAccess, dwShare, nullptr, dwDisposition, dwFlags, nullptr);
}

BOOL CScsiPassThroughSysOps::Ioctl(HANDLE h, DWORD dwCode, void* pIn, DWORD dwInLen, void* pOut, DWORD dwOutLen,
                                   DWORD* pdwReturned)
{
    return ::DeviceIoControl(h, dwCode, pIn, dwInLen, pOut, dwOutLen, pdwReturned, nullptr);
}

BOOL CScsiPassThroughSysOps::Close(HANDLE h) { return ::CloseHandle(h); }
DWORD CScsiPassThroughSysOps::LastError() { return ::GetLastError(); }

// An open volume; closed when the last exchange that uses it is over.
class CScsiPassThroughTransport::CDrive {
public:
    CDrive(std::shared_ptr<CScsiPassThroughSysOps> pOps, HANDLE h) : m_pOps(std::move(pOps)), m_h(h) { }
    // Runs once, when the last shared owner of the volume lets go.
    ~CDrive() { m_pOps->Close(m_h); }
    CDrive(const CDrive&) = delete;
    CDrive& operator=(const CDrive&) = delete;
    HANDLE Handle() const { return m_h; }
    // Exchanges on one volume follow each other under the ICE link's own lock.
    bool bLastLost = false;

private:
    std::shared_ptr<CScsiPassThroughSysOps> m_pOps;
    HANDLE m_h;
};

namespace {

constexpr std::size_t kSenseLength = 32;
constexpr std::size_t kPage = 4096;

// Request and sense buffer in one block, passed as both the input and the output buffer so the
// system writes status and sense back into it; SenseInfoOffset locates abSense inside this block.
struct SptdWithSense {
    SCSI_PASS_THROUGH_DIRECT sptd;
    ULONG ulFiller;  // keeps the sense buffer's offset aligned on both widths
    UCHAR abSense[kSenseLength];
};

// A zeroed data buffer whose start is page-aligned.
class CAlignedBuffer {
public:
    // kPage extra bytes ensure that n bytes still fit after the start is moved to a page boundary.
    explicit CAlignedBuffer(std::size_t n) : m_vec(n + kPage, 0)
    {
        const auto u = reinterpret_cast<std::uintptr_t>(m_vec.data());
        // Moves forward to the next page boundary: a vector starting 16 bytes past one moves by
        // 4080, and one already on a boundary moves by (4096 - 0) % 4096 = 0.
        m_p = m_vec.data() + ((kPage - u % kPage) % kPage);
    }
    BYTE* Data() { return m_p; }

private:
    std::vector<BYTE> m_vec;
    BYTE* m_p;
};

// What a failed request says of the board: it did not answer in time, or its volume is gone.
bool ErrorMeansLost(DWORD dwError)
{
    constexpr DWORD kNotReady = 21, kDevNotExist = 55, kSemTimeout = 121, kNoSuchDevice = 433,
                    kDeviceNotConnected = 1167, kTimeout = 1460;
    // Any other error code counts as a refusal, not a lost link.
    return dwError == kNotReady || dwError == kDevNotExist || dwError == kSemTimeout || dwError == kNoSuchDevice ||
        dwError == kDeviceNotConnected || dwError == kTimeout;
}

// Called only after a nonzero ScsiStatus; writes the status and sense to the debugger output.
void ReportSense(const SptdWithSense& req)
{
    // Fixed-format sense data: key in byte 2, additional sense code and qualifier in bytes 12 and 13.
    char sz[128];
    std::snprintf(sz, sizeof sz, "ICE transport: SCSI status 0x%02X, sense key %u, ASC 0x%02X, ASCQ 0x%02X\n",
                  req.sptd.ScsiStatus, req.abSense[2] & 0x0Fu, req.abSense[12], req.abSense[13]);
    platform::win::OutputDebugString(sz);
}

}  // namespace

CScsiPassThroughTransport::CScsiPassThroughTransport(std::shared_ptr<CScsiPassThroughSysOps> pOps)
    : m_pOps(std::move(pOps))
{
}

CScsiPassThroughTransport::~CScsiPassThroughTransport() = default;

std::vector<IceDrive> CScsiPassThroughTransport::ListDrives()
{
    std::vector<IceDrive> out;
    const DWORD dwMask = m_pOps->LogicalDrives();
    // Bit n of the mask is drive 'A' + n. Starting at 2 skips A and B, so a mask of 0x0C gives
    // only C and D.
    for (int nDrive = 2; nDrive < 26; ++nDrive) {
        if (!(dwMask & (1u << nDrive)))
            continue;
        const wchar_t chLetter = static_cast<wchar_t>(L'A' + nDrive);
        const wchar_t szRoot[] = {chLetter, L':', L'\\', 0};
        const UINT uType = m_pOps->DriveType(szRoot);
        if (uType == DRIVE_REMOTE || uType == DRIVE_UNKNOWN)
            continue;
        const char chKey = static_cast<char>('A' + nDrive);
        out.push_back({static_cast<BYTE>(chKey), std::string("\\\\.\\") + chKey + ":"});
    }
    return out;
}

int CScsiPassThroughTransport::Open(const IceDrive& drive)
{
    // Keys outside C to Z are refused before any system call; strPath is ignored.
    if (drive.byKey < 'C' || drive.byKey > 'Z')
        return -1;
    const wchar_t szPath[] = {L'\\', L'\\', L'.', L'\\', static_cast<wchar_t>(drive.byKey), L':', 0};
    const HANDLE h =
        m_pOps->Open(szPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    auto pDrive = std::make_shared<CDrive>(m_pOps, h);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reuses the lowest empty slot, so a connection number freed by Close can name another volume
    // later.
    for (std::size_t i = 0; i < m_vecDrives.size(); ++i)
        if (!m_vecDrives[i]) {
            m_vecDrives[i] = std::move(pDrive);
            return static_cast<int>(i);
        }
    m_vecDrives.push_back(std::move(pDrive));
    return static_cast<int>(m_vecDrives.size() - 1);
}

ULONG CScsiPassThroughTransport::TimeoutSeconds(DWORD dwTimeoutMs)
{
    // Rounds up: 1500 ms gives 2, and 90000 gives 90. 0 gives 0, which becomes 1, so the system is
    // never given zero.
    const ULONG ul = static_cast<ULONG>(dwTimeoutMs / 1000 + (dwTimeoutMs % 1000 ? 1 : 0));
    return ul ? ul : 1;
}

BOOL CScsiPassThroughTransport::Exchange(int nConn, const BYTE abCdb[16], IceDataDir dir, BYTE* pData, DWORD dwLen,
                                         DWORD dwTimeoutMs)
{
    // An oversized length, or data without a buffer, fails before any slot lookup.
    if (dwLen > ICE_MAX_DATA_LENGTH || (dwLen && !pData))
        return FALSE;
    std::shared_ptr<CDrive> pDrive;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (nConn < 0 || static_cast<std::size_t>(nConn) >= m_vecDrives.size() || !m_vecDrives[nConn])
            return FALSE;
        // This copy of the pointer keeps the volume open if Close runs during the request.
        pDrive = m_vecDrives[nConn];
    }
    if (dir == IceDataDir::None)
        dwLen = 0;
    // A one-byte data phase is declared as two bytes, as the board has always been sent it.
    const DWORD dwDeclared = dwLen == 1 ? 2 : dwLen;
    // The request uses this aligned copy, not pData; for a one-byte phase the declared second byte
    // stays zero.
    CAlignedBuffer data(dwDeclared);
    if (dir == IceDataDir::Out && dwLen)
        std::memcpy(data.Data(), pData, dwLen);

    SptdWithSense req{};
    req.sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    req.sptd.CdbLength = 16;
    req.sptd.SenseInfoLength = kSenseLength;
    req.sptd.SenseInfoOffset = offsetof(SptdWithSense, abSense);
    // With no data the request is marked out, with length 0 and a null buffer.
    req.sptd.DataIn = dir == IceDataDir::In && dwLen ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_OUT;
    req.sptd.DataTransferLength = dwDeclared;
    req.sptd.DataBuffer = dwDeclared ? data.Data() : nullptr;
    req.sptd.TimeOutValue = TimeoutSeconds(dwTimeoutMs);
    std::memcpy(req.sptd.Cdb, abCdb, 16);
    DWORD dwReturned = 0;
    if (!m_pOps->Ioctl(pDrive->Handle(), IOCTL_SCSI_PASS_THROUGH_DIRECT, &req, sizeof req, &req, sizeof req,
                       &dwReturned)) {
        // The call itself failed; whether the board counts as lost depends on the error code.
        pDrive->bLastLost = ErrorMeansLost(m_pOps->LastError());
        platform::win::OutputDebugString("ICE transport: the pass-through request failed\n");
        return FALSE;
    }
    // The board answered with a nonzero status: it refused the command, so the link is not lost.
    if (req.sptd.ScsiStatus) {
        pDrive->bLastLost = false;
        ReportSense(req);
        return FALSE;
    }
    // Only dwLen bytes are copied back, so the padding byte of a one-byte read never reaches
    // pData.
    if (dir == IceDataDir::In && dwLen)
        std::memcpy(pData, data.Data(), dwLen);
    return TRUE;
}

bool CScsiPassThroughTransport::LastFailureLost(int nConn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown or closed connection reports not lost.
    return nConn >= 0 && static_cast<std::size_t>(nConn) < m_vecDrives.size() && m_vecDrives[nConn] &&
        m_vecDrives[nConn]->bLastLost;
}

void CScsiPassThroughTransport::Close(int nConn)
{
    std::shared_ptr<CDrive> pDrive;
    // pDrive is declared before the lock and is destroyed after it. If this was the last owner,
    // the handle therefore closes after the mutex is released.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nConn >= 0 && static_cast<std::size_t>(nConn) < m_vecDrives.size())
        pDrive = std::move(m_vecDrives[nConn]);
}
