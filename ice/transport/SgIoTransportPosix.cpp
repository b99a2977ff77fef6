/*
 * Drives boards on Linux through the SG_IO ioctl, routing every system call through CSgSysOps.
 * ListDrives keeps the USB whole disks sda to sdz, each keyed by its upper-case letter. Open
 * stores descriptors in slots of m_vecFds, with a matching lost flag in m_vecLastLost, and the two
 * vectors grow together. Exchange reads the descriptor under the mutex and runs the ioctl outside
 * it. On failure, NoteFailure records whether the board counts as lost, and LastFailureLost
 * reports that flag.
 */
#include "ice/transport/SgIoTransport.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <scsi/sg.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "ice/IceProtocol.h"

namespace {

// Host and driver status values of an exchange that never reached a board or was given up.
constexpr unsigned short kDidNoConnect = 0x01;
constexpr unsigned short kDidTimeOut = 0x03;
constexpr unsigned short kDidBadTarget = 0x04;
constexpr unsigned short kDriverTimeout = 0x06;

// Errors of a failed ioctl that count as a board gone or timed out; any other errno counts as a
// refusal.
bool ErrnoMeansGone(int nErr) { return nErr == ENODEV || nErr == ENXIO || nErr == ENOENT || nErr == ETIMEDOUT; }

bool StatusMeansLost(const sg_io_hdr_t& hdr)
{
    // Only the low four bits of driver_status are compared, so 0x06 there counts as a time-out
    // whatever the upper bits hold.
    return hdr.host_status == kDidNoConnect || hdr.host_status == kDidTimeOut || hdr.host_status == kDidBadTarget ||
        (hdr.driver_status & 0x0F) == kDriverTimeout;
}

}  // namespace

std::vector<std::string> CSgSysOps::ListBlockDevices()
{
    std::vector<std::string> out;
    DIR* d = ::opendir("/sys/block");
    if (!d)
        return out;
    // Every entry is kept, "." and ".." too; ListDrives drops them by name.
    while (dirent* e = ::readdir(d))
        out.emplace_back(e->d_name);
    ::closedir(d);
    return out;
}

std::string CSgSysOps::DeviceSysPath(const std::string& strName)
{
    const std::string strLink = "/sys/block/" + strName + "/device";
    char buf[PATH_MAX];
    // An unreadable link gives "", which has no "/usb" in it, so ListDrives skips the drive.
    if (!::realpath(strLink.c_str(), buf))
        return {};
    return buf;
}

int CSgSysOps::Open(const char* pszPath, int nFlags) { return ::open(pszPath, nFlags); }
int CSgSysOps::Ioctl(int fd, unsigned long ulRequest, void* pArg) { return ::ioctl(fd, ulRequest, pArg); }
int CSgSysOps::Close(int fd) { return ::close(fd); }

CSgIoTransport::CSgIoTransport(std::shared_ptr<CSgSysOps> pOps) : m_pOps(std::move(pOps)) { }

CSgIoTransport::~CSgIoTransport()
{
    // Closes every slot still open when the transport goes.
    for (int fd : m_vecFds)
        if (fd >= 0)
            m_pOps->Close(fd);
}

std::vector<IceDrive> CSgIoTransport::ListDrives()
{
    std::vector<IceDrive> out;
    for (const auto& name : m_pOps->ListBlockDevices()) {
        // Whole disks sda..sdz only; a board is never a partition or a network or virtual disk.
        if (name.size() != 3 || name.compare(0, 2, "sd") != 0 || name[2] < 'a' || name[2] > 'z')
            continue;
        // Keeps only devices whose resolved sysfs path passes through a usb node.
        if (m_pOps->DeviceSysPath(name).find("/usb") == std::string::npos)
            continue;
        out.push_back({static_cast<BYTE>(std::toupper(static_cast<unsigned char>(name[2]))), "/dev/" + name});
    }
    // readdir gives no particular order, so the keys are sorted to meet the seam's key order.
    std::sort(out.begin(), out.end(), [](const IceDrive& a, const IceDrive& b) { return a.byKey < b.byKey; });
    return out;
}

int CSgIoTransport::Open(const IceDrive& drive)
{
    int fd = m_pOps->Open(drive.strPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reuses the lowest closed slot and clears its lost flag, so a new connection does not inherit
    // an old failure.
    auto it = std::find(m_vecFds.begin(), m_vecFds.end(), -1);
    if (it != m_vecFds.end()) {
        *it = fd;
        const auto nSlot = it - m_vecFds.begin();
        m_vecLastLost[static_cast<size_t>(nSlot)] = false;
        return static_cast<int>(nSlot);
    }
    m_vecFds.push_back(fd);
    m_vecLastLost.push_back(false);
    return static_cast<int>(m_vecFds.size() - 1);
}

BOOL CSgIoTransport::Exchange(int nConn, const BYTE abCdb[16], IceDataDir dir, BYTE* pData, DWORD dwLen,
                              DWORD dwTimeoutMs)
{
    if (dwLen > ICE_MAX_DATA_LENGTH || (dwLen && !pData))
        return FALSE;
    int fd;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (nConn < 0 || static_cast<size_t>(nConn) >= m_vecFds.size() || m_vecFds[nConn] < 0)
            return FALSE;
        fd = m_vecFds[nConn];
    }
    if (dir == IceDataDir::None)
        dwLen = 0;
    // A one-byte data phase is declared as two bytes, as the board has always been sent it.
    const DWORD dwDeclared = dwLen == 1 ? 2 : dwLen;
    std::vector<BYTE> bounce(dwDeclared, 0);
    if (dir == IceDataDir::Out && dwLen)
        std::memcpy(bounce.data(), pData, dwLen);

    BYTE abCmd[16];
    // SG_IO is handed this copy of the descriptor block, not the caller's, which stays untouched.
    std::memcpy(abCmd, abCdb, 16);
    BYTE abSense[32] = {};
    sg_io_hdr_t hdr{};
    hdr.interface_id = 'S';
    hdr.cmd_len = 16;
    hdr.cmdp = abCmd;
    // With no data there is no direction; otherwise the direction follows dir.
    hdr.dxfer_direction = dwLen == 0 ? SG_DXFER_NONE : dir == IceDataDir::In ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    hdr.dxfer_len = dwDeclared;
    hdr.dxferp = dwDeclared ? bounce.data() : nullptr;
    hdr.mx_sb_len = sizeof abSense;
    hdr.sbp = abSense;
    // SG_IO takes milliseconds, so the time-out passes through unchanged.
    hdr.timeout = dwTimeoutMs;
    if (m_pOps->Ioctl(fd, SG_IO, &hdr) != 0) {
        NoteFailure(nConn, ErrnoMeansGone(errno));
        return FALSE;
    }
    // A nonzero status field, or an info result other than OK, fails the exchange; only some of
    // these count as lost.
    if ((hdr.info & SG_INFO_OK_MASK) != SG_INFO_OK || hdr.status || hdr.host_status || hdr.driver_status) {
        NoteFailure(nConn, StatusMeansLost(hdr));
        return FALSE;
    }
    // Only dwLen bytes are copied back, leaving out the padding byte of a one-byte read.
    if (dir == IceDataDir::In && dwLen)
        std::memcpy(pData, bounce.data(), dwLen);
    return TRUE;
}

void CSgIoTransport::NoteFailure(int nConn, bool bLost)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nConn >= 0 && static_cast<size_t>(nConn) < m_vecLastLost.size())
        m_vecLastLost[static_cast<size_t>(nConn)] = bLost;
}

bool CSgIoTransport::LastFailureLost(int nConn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return nConn >= 0 && static_cast<size_t>(nConn) < m_vecLastLost.size() && m_vecLastLost[static_cast<size_t>(nConn)];
}

void CSgIoTransport::Close(int nConn)
{
    int fd = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (nConn < 0 || static_cast<size_t>(nConn) >= m_vecFds.size())
            return;
        fd = m_vecFds[nConn];
        // The slot is freed under the lock and the descriptor is closed after it is released; the
        // lost flag stays until Open reuses the slot.
        m_vecFds[nConn] = -1;
    }
    if (fd >= 0)
        m_pOps->Close(fd);
}
