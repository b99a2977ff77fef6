/*
 * Implements the ASPI backend. CAspiSysOps owns the library handle, and CAspiTransport shares one
 * instance of it. Start unloads first, then loads, and StartLoaded resolves the two entry points,
 * checks the support status, reads the first adapter's target count and sends the time-out query.
 * The function pointers are stored only when every step passed, so IsStarted and Exchange see a
 * started transport only after a full start-up. Exchange builds each request in a zeroed heap
 * buffer, sends it and polls its status byte, aborting the request when time runs out.
 */
#include "ice/transport/AspiTransport.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ice/IceProtocol.h"

CAspiSysOps::~CAspiSysOps() { Unload(); }

bool CAspiSysOps::Load()
{
    // Unloading first means a repeated Load never leaves an earlier handle loaded.
    Unload();
    wchar_t szDir[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(szDir, MAX_PATH);
    // GetSystemDirectoryW gives 0 on failure and a count of MAX_PATH or more when the buffer is
    // too small, so no path is built in either case.
    if (n == 0 || n >= MAX_PATH)
        return false;
    const std::wstring strPath = std::wstring(szDir, n) + L"\\WNASPI32.dll";
    m_hModule = ::LoadLibraryW(strPath.c_str());
    return m_hModule != nullptr;
}

void* CAspiSysOps::Symbol(const char* pszName)
{
    return m_hModule ? reinterpret_cast<void*>(::GetProcAddress(m_hModule, pszName)) : nullptr;
}

void CAspiSysOps::Unload()
{
    if (m_hModule)
        ::FreeLibrary(m_hModule);
    // Cleared even when nothing was loaded, so Symbol returns null after any Unload.
    m_hModule = nullptr;
}

void CAspiSysOps::Sleep(DWORD dwMs) { ::Sleep(dwMs); }

CAspiTransport::CAspiTransport(std::shared_ptr<CAspiSysOps> pOps) : m_pOps(std::move(pOps))
{
    // The in-class initializer gives zeros, and zero would name target 0, so every drive is set to
    // unmapped here.
    std::memset(m_abDriveTarget, 0xFF, sizeof m_abDriveTarget);
}

CAspiTransport::~CAspiTransport() { Stop(); }

void CAspiTransport::Stop()
{
    // The pointers are cleared before Unload, so IsStarted turns false before the code they point
    // into is freed.
    m_pfnSupportInfo = nullptr;
    m_pfnSend = nullptr;
    m_pOps->Unload();
}

bool CAspiTransport::Start()
{
    // Stop first, so a second Start reloads from scratch instead of stacking a second load.
    Stop();
    if (!m_pOps->Load())
        return false;
    if (!StartLoaded()) {
        // The pointers are still null here because StartLoaded stores them only at its end.
        Stop();
        return false;
    }
    return true;
}

bool CAspiTransport::StartLoaded()
{
    // GetASPI32Buffer, FreeASPI32Buffer and TranslateASPI32Address are optional and never used.
    auto pfnSupportInfo = reinterpret_cast<PFN_GetASPI32SupportInfo>(m_pOps->Symbol("GetASPI32SupportInfo"));
    auto pfnSend = reinterpret_cast<PFN_SendASPI32Command>(m_pOps->Symbol("SendASPI32Command"));
    if (!pfnSupportInfo || !pfnSend)
        return false;

    const DWORD dwInfo = pfnSupportInfo();
    // Status sits in bits 8-15 and the adapter count in bits 0-7; for example, 0x0101 is status
    // 0x01 (complete) with one adapter.
    const BYTE byStatus = static_cast<BYTE>(dwInfo >> 8);
    // A library that reports no adapters is still accepted.
    if (byStatus != ASPI_SS_COMP && byStatus != ASPI_SS_NO_ADAPTERS)
        return false;
    const BYTE byCount = static_cast<BYTE>(dwInfo);
    m_byAdapters = byCount < 17 ? 17 : byCount;

    AspiHaInquiry ha{};
    ha.byCmd = ASPI_SC_HA_INQUIRY;
    // The return value is ignored; only the status byte written into the record decides.
    pfnSend(&ha);
    if (ha.byStatus != ASPI_SS_COMP)
        return false;
    const BYTE byTargets = ha.abUnique[3];
    // Any count other than 8 or 16 falls back to 8; for example, 32 gives 8.
    m_byTargets = byTargets == 8 || byTargets == 16 ? byTargets : 8;
    std::memset(m_abDriveTarget, 0xFF, sizeof m_abDriveTarget);

    // Asked as the library expects at start-up; the answer is of no use here.
    AspiGetSetTimeouts timeouts{};
    timeouts.byCmd = ASPI_SC_GETSET_TIMEOUTS;
    timeouts.byHaId = 0xFF;
    timeouts.byFlags = ASPI_SRB_DIR_IN;
    timeouts.byTarget = 0xFF;
    timeouts.byLun = 0xFF;
    pfnSend(&timeouts);

    // Stored last, so any failure above leaves the transport unstarted.
    m_pfnSupportInfo = pfnSupportInfo;
    m_pfnSend = pfnSend;
    return true;
}

std::vector<IceDrive> CAspiTransport::ListDrives()
{
    // A failed start is ignored, since the list is empty either way.
    Start();
    return {};
}

// -1 is the failed-open value that IceLibSearch tests with nConn < 0.
int CAspiTransport::Open(const IceDrive&) { return -1; }

void CAspiTransport::Close(int) { }

BOOL CAspiTransport::Exchange(int nConn, const BYTE abCdb[16], IceDataDir dir, BYTE* pData, DWORD dwLen,
                              DWORD dwTimeoutMs)
{
    // Rejects an unstarted transport, a negative address, an oversized length, or a length without
    // a buffer, before any request is built.
    if (!m_pfnSend || nConn < 0 || dwLen > ICE_MAX_DATA_LENGTH || (dwLen && !pData))
        return FALSE;
    const DWORD dwAddress = static_cast<DWORD>(nConn);
    // Kept on the heap rather than the stack, because a timed-out request has to outlive this
    // call.
    auto pRequest = std::make_unique<std::array<BYTE, ASPI_EXEC_REQUEST_SIZE>>();
    pRequest->fill(0);
    auto* pSrb = reinterpret_cast<AspiExecScsiCmd*>(pRequest->data());
    pSrb->byCmd = ASPI_SC_EXEC_SCSI_CMD;
    // For example, nConn 0x00010203 gives adapter 0x02, target 0x03 and LUN 0x01.
    pSrb->byHaId = static_cast<BYTE>(dwAddress >> 8);
    pSrb->byTarget = static_cast<BYTE>(dwAddress);
    pSrb->byLun = static_cast<BYTE>(dwAddress >> 16);
    // An In transfer with no data is sent with no direction.
    pSrb->byFlags = dir == IceDataDir::Out ? ASPI_SRB_DIR_OUT : dir == IceDataDir::In && dwLen ? ASPI_SRB_DIR_IN : 0;
    pSrb->dwBufLen = dwLen;
    pSrb->pBuf = dwLen ? pData : nullptr;
    // ASPI carries twelve bytes of command descriptor; the last four of the block are not sent.
    pSrb->byCdbLen = 12;
    std::memcpy(pSrb->abCdb, abCdb, 12);
    m_pfnSend(pSrb);

    // The library completes the request on a thread of its own.
    const volatile BYTE* pStatus = &pSrb->byStatus;
    // The time-out is rounded up to whole seconds and polled in 1 ms steps; for example, 2500 ms
    // becomes 3 s, or at most 3000 polls, and 0 ms polls not at all.
    const std::uint64_t uSeconds = dwTimeoutMs / 1000 + (dwTimeoutMs % 1000 ? 1 : 0);
    for (std::uint64_t i = 0; i < 1000 * uSeconds && *pStatus == ASPI_SS_PENDING; ++i)
        m_pOps->Sleep(1);
    // Read once, so the check below and the return value see the same status.
    const BYTE byStatus = *pStatus;
    if (byStatus == ASPI_SS_PENDING) {
        Abandon(pSrb);
        // The library may still write into the request while it winds it down: it is never freed.
        pRequest.release();
        return FALSE;
    }
    // Any finished status other than complete counts as a failure.
    return byStatus == ASPI_SS_COMP;
}

void CAspiTransport::Abandon(void* pSrb)
{
    AspiAbort abort{};
    abort.byCmd = ASPI_SC_ABORT_SRB;
    // The abort names the same adapter as the request it cancels.
    abort.byHaId = static_cast<const AspiExecScsiCmd*>(pSrb)->byHaId;
    abort.pToAbort = pSrb;
    m_pfnSend(&abort);
}
