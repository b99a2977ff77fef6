// The transport seam of the ICE link: every exchange with a board is one call carrying a 16-byte
// command descriptor, a direction, a data buffer and a time-out.
//
// Backends: the storage pass-through on the machine's drives (SG_IO on Linux, DeviceIoControl on
// Windows), simulated boards reached over Unix sockets or TCP loopback
// (HALVORIN_BOARDS="sim:PATH,sim:tcp:127.0.0.1:PORT"), and a recorder for byte-exact tests. The device
// table of the ICE transport library (IceLib.h) sits on top and is the same for all of them.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

enum class IceDataDir { None, In, Out };

// A drive that may hold a board: its key (the letter it has in this process's list) and its path;
// strBoard names the board alike in every process, whatever its place in each one's list (empty: the
// path does).
struct IceDrive {
    BYTE byKey = 0;
    std::string strPath;
    std::string strBoard{};
};

class CIceTransport {
public:
    virtual ~CIceTransport() = default;
    // Candidate drives in key order.
    virtual std::vector<IceDrive> ListDrives() = 0;
    // Opens a drive; a connection number of 0 or more, or -1 when it cannot be opened.
    virtual int Open(const IceDrive& drive) = 0;
    // One exchange. An incoming transfer fills exactly dwLen bytes of pData.
    virtual BOOL Exchange(int nConn, const BYTE abCdb[16], IceDataDir dir, BYTE* pData, DWORD dwLen,
                          DWORD dwTimeoutMs) = 0;
    virtual void Close(int nConn) = 0;
    // After an exchange on the connection failed: true when the board did not answer within the
    // time-out or is gone (the link is lost), false when it answered and refused the command.
    virtual bool LastFailureLost(int /*nConn*/) { return false; }
    // Lets go of what the backend holds beyond its connections (a loaded library); the next
    // ListDrives takes it up again.
    virtual void Release() { }
    // The drive as the user named it, for a message about a board not found there; "" for the
    // machine's own drives, which the user did not name.
    virtual std::string UserName(const IceDrive& drive) const { return {}; }
};

// The backend this process uses: the simulated boards HALVORIN_BOARDS lists, or, when it is unset,
// the machine's drives.
std::shared_ptr<CIceTransport> CreateIceTransportFromEnvironment();

// The machine's drives through the system's storage pass-through.
std::shared_ptr<CIceTransport> CreateDriveTransport();

// The boards listed in a HALVORIN_BOARDS value, keyed 'C', 'D', ... in list order. An entry is
// "sim:PATH", a board named by "sim:" and the absolute path of its socket, or "sim:tcp:A.B.C.D:PORT"
// on a loopback address (127.0.0.0/8), named by the entry itself. Any other entry (another host
// above all) is left out, with a line on the debugger output that says so.
std::vector<IceDrive> ParseSimBoardList(const char* pszValue);
