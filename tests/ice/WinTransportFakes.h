// Stand-ins for the system calls of the Windows drive transports: the volumes and their pass-through
// requests, and an ASPI library made of plain functions.
#pragma once
// First: the system's types for the control-code headers below.
#include "ice/transport/ScsiPassThroughTransport.h"

#include <winioctl.h>
// After <winioctl.h>, whose control-code macros it uses.
#include <ntddscsi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ice/transport/AspiTransport.h"

namespace wintest {

// Records every call the pass-through transport makes and answers from the public fields, which a
// test sets before the call and inspects after it.
class CFakeSptOps : public CScsiPassThroughSysOps {
public:
    struct Opened {
        std::wstring strPath;
        DWORD dwAccess, dwShare, dwDisposition, dwFlags;
    };
    // One Ioctl call as it arrived: the pass-through block is copied before the fake writes its
    // status back, and bSameBuffer tells whether input and output were the same buffer.
    struct Request {
        DWORD dwCode;
        DWORD dwInLen, dwOutLen;
        bool bSameBuffer;
        SCSI_PASS_THROUGH_DIRECT sptd;
        std::vector<BYTE> vecOut;  // the data the drive was sent
    };

    DWORD dwMask = 0;
    std::map<wchar_t, UINT> mapTypes;            // drive letter -> type
    std::map<wchar_t, std::string> mapIdentity;  // drive letter -> INQUIRY bytes 36-43
    std::vector<std::wstring> vecTypeAsked;
    std::vector<Opened> vecOpened;
    std::vector<Request> vecRequests;
    std::vector<HANDLE> vecClosed;
    bool bOpenFails = false;
    BOOL bIoctlResult = TRUE;
    DWORD dwLastError = 0;  // of a failed Ioctl
    UCHAR byScsiStatus = 0;
    BYTE abSense[14] = {};

    DWORD LogicalDrives() override { return dwMask; }
    // Every root asked about is recorded; a drive letter absent from mapTypes reports DRIVE_FIXED.
    UINT DriveType(const wchar_t* pszRoot) override
    {
        vecTypeAsked.push_back(pszRoot);
        return mapTypes.count(pszRoot[0]) ? mapTypes[pszRoot[0]] : DRIVE_FIXED;
    }
    // The handle is 0x1000 plus the path's fifth character, which is the drive letter in a path
    // such as \\.\E:, so Ioctl can subtract 0x1000 and use it as the key of mapIdentity.
    HANDLE Open(const wchar_t* pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition, DWORD dwFlags) override
    {
        vecOpened.push_back({pszPath, dwAccess, dwShare, dwDisposition, dwFlags});
        if (bOpenFails)
            return INVALID_HANDLE_VALUE;
        return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x1000 + pszPath[4]));
    }
    // Only DATA_OUT requests with a buffer keep a copy of the data sent. An INQUIRY (opcode 0x12)
    // with at least 44 bytes gets its drive's identity at bytes 36 to 43 and the rest of its
    // buffer untouched; an unknown drive gets an empty entry, so nothing is copied. Other reads
    // are filled with 0xAB. Sense bytes are written only when byScsiStatus is nonzero and the
    // caller left room for all 14.
    BOOL Ioctl(HANDLE h, DWORD dwCode, void* pIn, DWORD dwInLen, void* pOut, DWORD dwOutLen, DWORD*) override
    {
        auto* p = static_cast<SCSI_PASS_THROUGH_DIRECT*>(pIn);
        Request r{dwCode, dwInLen, dwOutLen, pIn == pOut, *p, {}};
        auto* pData = static_cast<BYTE*>(p->DataBuffer);
        if (p->DataIn == SCSI_IOCTL_DATA_OUT && pData)
            r.vecOut.assign(pData, pData + p->DataTransferLength);
        vecRequests.push_back(r);
        const wchar_t chDrive = static_cast<wchar_t>(reinterpret_cast<std::uintptr_t>(h) - 0x1000);
        if (p->Cdb[0] == 0x12 && p->DataTransferLength >= 44) {
            const std::string& id = mapIdentity[chDrive];
            std::memcpy(pData + 36, id.data(), std::min<size_t>(8, id.size()));
        } else if (p->DataIn == SCSI_IOCTL_DATA_IN) {
            std::memset(pData, 0xAB, p->DataTransferLength);
        }
        p->ScsiStatus = byScsiStatus;
        if (byScsiStatus && p->SenseInfoLength >= sizeof abSense)
            std::memcpy(reinterpret_cast<BYTE*>(p) + p->SenseInfoOffset, abSense, sizeof abSense);
        return bIoctlResult;
    }
    BOOL Close(HANDLE h) override
    {
        vecClosed.push_back(h);
        return TRUE;
    }
    DWORD LastError() override { return dwLastError; }
};

// The LogicalDrives bit of a drive letter: 'A' is bit 0, so Bit('D') is 1 << 3, which is 8.
constexpr DWORD Bit(char ch) { return 1u << (ch - 'A'); }

// --- the fake library -----------------------------------------------------------------------------

struct FakeAspi {
    DWORD dwSupportInfo = 0x0102;  // SS_COMP, 2 adapters
    BYTE byHaStatus = ASPI_SS_COMP;
    BYTE byTargets = 16;
    BYTE byExecStatus = ASPI_SS_COMP;  // ASPI_SS_PENDING: completes after nCompleteAfter sleeps
    // Sleep compares this with its own call count since the object was made, not since the
    // request; -1 never matches because the count is at least 1.
    int nCompleteAfter = -1;           // -1: never
    std::vector<BYTE> vecCommands;     // byCmd of each request sent
    AspiExecScsiCmd lastExec{};
    AspiExecScsiCmd* pPending = nullptr;
    void* pAborted = nullptr;
};
// One instance shared by the free functions below and CFakeAspiOps::Sleep; as a global it keeps
// its values from one test to the next unless something resets it.
inline FakeAspi g_fake;

inline DWORD __cdecl FakeSupportInfo() { return g_fake.dwSupportInfo; }

// Dispatches on the SRB's first byte, the command code, and records each code. An execute request
// is copied whole into lastExec before its status is set, a read buffer is filled with 0xAB, and a
// pending status leaves the SRB in pPending, where Sleep can complete it later. Any other code,
// abort included, is marked complete.
inline DWORD __cdecl FakeSend(void* pSrb)
{
    const BYTE byCmd = *static_cast<BYTE*>(pSrb);
    g_fake.vecCommands.push_back(byCmd);
    if (byCmd == ASPI_SC_HA_INQUIRY) {
        auto* p = static_cast<AspiHaInquiry*>(pSrb);
        p->byStatus = g_fake.byHaStatus;
        p->abUnique[3] = g_fake.byTargets;
        return p->byStatus;
    }
    if (byCmd == ASPI_SC_EXEC_SCSI_CMD) {
        auto* p = static_cast<AspiExecScsiCmd*>(pSrb);
        g_fake.lastExec = *p;
        if (p->byFlags == ASPI_SRB_DIR_IN && p->pBuf)
            std::memset(p->pBuf, 0xAB, p->dwBufLen);
        p->byStatus = g_fake.byExecStatus;
        g_fake.pPending = p->byStatus == ASPI_SS_PENDING ? p : nullptr;
        return p->byStatus;
    }
    if (byCmd == ASPI_SC_ABORT_SRB)
        g_fake.pAborted = static_cast<AspiAbort*>(pSrb)->pToAbort;
    static_cast<AspiGetSetTimeouts*>(pSrb)->byStatus = ASPI_SS_COMP;
    return ASPI_SS_COMP;
}

class CFakeAspiOps : public CAspiSysOps {
public:
    bool bLoadable = true;
    // Symbol hands these out only while loaded; erasing an entry makes Symbol return null for that
    // name.
    std::map<std::string, void*> mapSymbols{{"GetASPI32SupportInfo", reinterpret_cast<void*>(&FakeSupportInfo)},
                                            {"SendASPI32Command", reinterpret_cast<void*>(&FakeSend)}};
    bool bLoaded = false;
    int nLoads = 0;
    int nUnloads = 0;
    std::vector<DWORD> vecSleeps;

    bool Load() override
    {
        ++nLoads;
        bLoaded = bLoadable;
        return bLoadable;
    }
    void* Symbol(const char* pszName) override
    {
        auto it = mapSymbols.find(pszName);
        return bLoaded && it != mapSymbols.end() ? it->second : nullptr;
    }
    // Counts an unload only when a Load had succeeded, so nUnloads never exceeds the successful
    // loads.
    void Unload() override
    {
        if (bLoaded)
            ++nUnloads;
        bLoaded = false;
    }
    // Each sleep is recorded, and the call that brings the count to nCompleteAfter marks a pending
    // SRB complete: with nCompleteAfter 3 it completes on the third Sleep.
    void Sleep(DWORD dwMs) override
    {
        vecSleeps.push_back(dwMs);
        if (g_fake.pPending && static_cast<int>(vecSleeps.size()) == g_fake.nCompleteAfter)
            g_fake.pPending->byStatus = ASPI_SS_COMP;
    }
};

}  // namespace wintest
