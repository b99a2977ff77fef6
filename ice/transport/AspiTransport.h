// The storage path of Windows 98 and ME: ASPI (WNASPI32.dll). Its start-up loads the library from the
// system folder, resolves the entry points, checks the support information and the first host
// adapter, and maps no drive to a target, so a search there finds no board. The execute path sends
// one SCSI request and polls its status every millisecond up to the time-out.
//
// Nothing chooses this backend on Windows NT systems (WindowsVersion.h). The library, its entry points
// and the millisecond sleep go through CAspiSysOps so that tests can stand plain functions in for the
// library.
#pragma once
#ifdef _WIN32
#include <cstddef>
#include <memory>

#include "ice/transport/IceTransport.h"
#include "platform/WinTypes.h"

// The ASPI requests this backend sends (the library's own records, byte-packed).
#pragma pack(push, 1)
struct AspiHaInquiry {
    BYTE byCmd;  // ASPI_SC_HA_INQUIRY
    BYTE byStatus;
    BYTE byHaId;
    BYTE byFlags;
    DWORD dwHdrRsvd;
    BYTE byHaCount;
    BYTE byHaScsiId;
    BYTE abManagerId[16];
    BYTE abIdentifier[16];
    BYTE abUnique[16];  // byte 3: targets per adapter
    WORD wRsvd1;
};

struct AspiExecScsiCmd {
    BYTE byCmd;  // ASPI_SC_EXEC_SCSI_CMD
    BYTE byStatus;
    BYTE byHaId;
    BYTE byFlags;  // direction: ASPI_SRB_DIR_IN, ASPI_SRB_DIR_OUT or 0
    DWORD dwHdrRsvd;
    BYTE byTarget;
    BYTE byLun;
    WORD wRsvd1;
    DWORD dwBufLen;
    BYTE* pBuf;
    BYTE bySenseLen;
    BYTE byCdbLen;
    BYTE byHaStat;
    BYTE byTargStat;
    void* pPostProc;
    BYTE abRsvd2[20];
    BYTE abCdb[16];
    BYTE abSense[16];
};

struct AspiGetSetTimeouts {
    BYTE byCmd;  // ASPI_SC_GETSET_TIMEOUTS
    BYTE byStatus;
    BYTE byHaId;
    BYTE byFlags;
    DWORD dwHdrRsvd;
    BYTE byTarget;
    BYTE byLun;
    DWORD dwTimeout;
};

struct AspiAbort {
    BYTE byCmd;  // ASPI_SC_ABORT_SRB
    BYTE byStatus;
    BYTE byHaId;
    BYTE byFlags;
    DWORD dwHdrRsvd;
    void* pToAbort;
};
#pragma pack(pop)

static_assert(sizeof(AspiHaInquiry) == 60);
static_assert(offsetof(AspiHaInquiry, abUnique) == 42);
static_assert(offsetof(AspiExecScsiCmd, pBuf) == 16);
#if defined(_WIN64)
static_assert(offsetof(AspiExecScsiCmd, abCdb) == 56);
#else
static_assert(offsetof(AspiExecScsiCmd, abCdb) == 48);
static_assert(sizeof(AspiExecScsiCmd) == 80);
#endif
static_assert(sizeof(AspiGetSetTimeouts) == 14);
static_assert(offsetof(AspiAbort, pToAbort) == 8);

inline constexpr BYTE ASPI_SC_HA_INQUIRY = 0x00;
inline constexpr BYTE ASPI_SC_EXEC_SCSI_CMD = 0x02;
inline constexpr BYTE ASPI_SC_ABORT_SRB = 0x03;
inline constexpr BYTE ASPI_SC_GETSET_TIMEOUTS = 0x08;
inline constexpr BYTE ASPI_SS_PENDING = 0x00;
inline constexpr BYTE ASPI_SS_COMP = 0x01;
inline constexpr BYTE ASPI_SS_NO_ADAPTERS = 0xE8;
inline constexpr BYTE ASPI_SRB_DIR_IN = 0x08;
inline constexpr BYTE ASPI_SRB_DIR_OUT = 0x10;
// The size of the buffer an execute request is built in.
inline constexpr std::size_t ASPI_EXEC_REQUEST_SIZE = 256;

using PFN_GetASPI32SupportInfo = DWORD(__cdecl*)();
using PFN_SendASPI32Command = DWORD(__cdecl*)(void* pSrb);

class CAspiSysOps {
public:
    virtual ~CAspiSysOps();
    // Loads WNASPI32.dll from the system folder (never from the current or the program's folder);
    // false when it cannot be loaded.
    virtual bool Load();
    // An entry point of the loaded library; null when it lacks it.
    virtual void* Symbol(const char* pszName);
    virtual void Unload();
    virtual void Sleep(DWORD dwMs);

private:
    HMODULE m_hModule = nullptr;
};

class CAspiTransport : public CIceTransport {
public:
    explicit CAspiTransport(std::shared_ptr<CAspiSysOps> pOps = std::make_shared<CAspiSysOps>());
    ~CAspiTransport() override;

    // Runs the start-up again; ASPI names no drive, so the list is always empty.
    std::vector<IceDrive> ListDrives() override;
    int Open(const IceDrive& drive) override;
    // nConn is the ASPI address: adapter in bits 8-15, target in bits 0-7, LUN in bits 16-23.
    BOOL Exchange(int nConn, const BYTE abCdb[16], IceDataDir dir, BYTE* pData, DWORD dwLen,
                  DWORD dwTimeoutMs) override;
    void Close(int nConn) override;
    // Unloads the library.
    void Release() override { Stop(); }

    // Loads the library and checks it; false (with the library unloaded) when it is missing or unusable.
    bool Start();
    void Stop();
    bool IsStarted() const { return m_pfnSend != nullptr; }
    BYTE AdapterCount() const { return m_byAdapters; }
    BYTE TargetsPerAdapter() const { return m_byTargets; }

private:
    bool StartLoaded();
    // Asks the library to abort a request that did not finish in time.
    void Abandon(void* pSrb);

    std::shared_ptr<CAspiSysOps> m_pOps;
    PFN_GetASPI32SupportInfo m_pfnSupportInfo = nullptr;
    PFN_SendASPI32Command m_pfnSend = nullptr;
    BYTE m_byAdapters = 0;
    BYTE m_byTargets = 8;
    BYTE m_abDriveTarget[26] = {};  // drive number -> ASPI target; 0xFF = none
};
#endif
