// The board on this platform: a USB mass-storage drive (/dev/sdX) driven with SG_IO.
//
// Only drives on a USB transport are candidates; the key of /dev/sdX is the letter X in upper case,
// so every process names a board alike. The system calls go through CSgSysOps so that tests can see
// the request each exchange makes. Vendor commands need CAP_SYS_RAWIO: without it the kernel refuses
// them while INQUIRY still works, and every board looks dead.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ice/transport/IceTransport.h"

class CSgSysOps {
public:
    virtual ~CSgSysOps() = default;
    // Names of the block devices (entries of /sys/block).
    virtual std::vector<std::string> ListBlockDevices();
    // Resolved sysfs path of a block device's device link, "" when it cannot be read.
    virtual std::string DeviceSysPath(const std::string& strName);
    virtual int Open(const char* pszPath, int nFlags);
    virtual int Ioctl(int fd, unsigned long ulRequest, void* pArg);
    virtual int Close(int fd);
};

class CSgIoTransport : public CIceTransport {
public:
    explicit CSgIoTransport(std::shared_ptr<CSgSysOps> pOps = std::make_shared<CSgSysOps>());
    ~CSgIoTransport() override;

    std::vector<IceDrive> ListDrives() override;
    int Open(const IceDrive& drive) override;
    BOOL Exchange(int nConn, const BYTE abCdb[16], IceDataDir dir, BYTE* pData, DWORD dwLen,
                  DWORD dwTimeoutMs) override;
    void Close(int nConn) override;
    // A time-out, or a board that was pulled out (no device, no connection), is a lost link.
    bool LastFailureLost(int nConn) override;

private:
    void NoteFailure(int nConn, bool bLost);

    std::shared_ptr<CSgSysOps> m_pOps;
    std::mutex m_mutex;
    std::vector<int> m_vecFds;        // -1 = closed slot
    std::vector<bool> m_vecLastLost;  // per slot: the last failed exchange lost the board
};
