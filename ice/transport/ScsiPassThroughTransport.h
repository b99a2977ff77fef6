// The board on Windows NT systems: a USB mass-storage drive reached through its volume (\\.\X:) with
// IOCTL_SCSI_PASS_THROUGH_DIRECT.
//
// Candidates are the drive letters C to Z that are present and neither network drives nor of an
// unknown type; a drive's key is its letter, the same in every process. Each exchange builds one
// SCSI_PASS_THROUGH_DIRECT with its sense buffer behind it, pointing at a page-aligned data buffer
// (which meets every adapter's alignment mask). The system calls go through CScsiPassThroughSysOps so
// that tests can see the request each exchange makes.
#pragma once
#ifdef _WIN32
#include <memory>
#include <mutex>
#include <vector>

#include "ice/transport/IceTransport.h"
#include "platform/WinTypes.h"

class CScsiPassThroughSysOps {
public:
    virtual ~CScsiPassThroughSysOps() = default;
    virtual DWORD LogicalDrives();
    virtual UINT DriveType(const wchar_t* pszRoot);
    // CreateFileW with these arguments (no security attributes, no template); INVALID_HANDLE_VALUE
    // on failure.
    virtual HANDLE Open(const wchar_t* pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition, DWORD dwFlags);
    virtual BOOL Ioctl(HANDLE h, DWORD dwCode, void* pIn, DWORD dwInLen, void* pOut, DWORD dwOutLen,
                       DWORD* pdwReturned);
    virtual BOOL Close(HANDLE h);
    // The calling thread's last error (GetLastError), read after a failed Ioctl.
    virtual DWORD LastError();
};

class CScsiPassThroughTransport : public CIceTransport {
public:
    explicit CScsiPassThroughTransport(
        std::shared_ptr<CScsiPassThroughSysOps> pOps = std::make_shared<CScsiPassThroughSysOps>());
    ~CScsiPassThroughTransport() override;

    std::vector<IceDrive> ListDrives() override;
    // Opens the volume of the drive's key; the path is made from the key, so that nothing but a
    // drive's volume is ever opened.
    int Open(const IceDrive& drive) override;
    BOOL Exchange(int nConn, const BYTE abCdb[16], IceDataDir dir, BYTE* pData, DWORD dwLen,
                  DWORD dwTimeoutMs) override;
    void Close(int nConn) override;
    // A request the system gave up on (time-out) or a volume whose board is gone is a lost link.
    bool LastFailureLost(int nConn) override;

    // The time-out the system is given: whole seconds, rounded up, at least one.
    static ULONG TimeoutSeconds(DWORD dwTimeoutMs);

private:
    class CDrive;
    std::shared_ptr<CScsiPassThroughSysOps> m_pOps;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<CDrive>> m_vecDrives;  // null = closed slot
};
#endif
