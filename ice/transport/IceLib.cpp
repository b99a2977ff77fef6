/*
 * Keeps the process-wide table of found boards and their handles behind one mutex, over a
 * transport created on first use. IceLibSearch opens each listed drive, sends a 56-byte INQUIRY
 * and keeps the drive only when reply bytes 36-43 match the wanted identity. Each kept drive gets
 * a fresh handle token mapped to its connection. Exchange maps a handle back to its connection,
 * picks the command's time-out, runs the transfer outside the lock, then records a set-ICE-type
 * power-on wait or marks the handle lost. Init, the close calls and SetTransport clear the table
 * and close connections.
 */
#include "ice/transport/IceLib.h"
#include "ice/CommandTimeouts.h"
#include "platform/ServiceObject.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct OpenHandle {
    int nConn = -1;      // the transport's connection
    bool bLost = false;  // the board stopped answering: no exchange goes to it any more
    // The power-on wait the board took with its last set ICE type, which later commands wait out.
    int nPowerOnWait = ICE_POWER_ON_WAIT_UNKNOWN;
};

struct IceLibState {
    std::mutex mutex;
    std::shared_ptr<CIceTransport> pTransport;
    std::array<IceLibDevice, ICELIB_MAX_DEVICES> table{};
    std::map<std::uintptr_t, OpenHandle> mapHandles;  // handle token -> its connection
    // Tokens start at 0x100 and only grow, so a closed handle's token is not reused within a run
    // and stays clear of null.
    std::uintptr_t uNextHandle = 0x100;
    // Slots filled by the last search, less those closed one at a time.
    WORD wFound = 0;
    std::vector<std::string> notes;  // of the last search
    // Caps every exchange's time-out; the short cap below applies only to commands that do not
    // write flash.
    DWORD dwTimeoutMs = ICELIB_TIMEOUT_MS;
    DWORD dwShortTimeoutMs = ICELIB_TIMEOUT_MS;
    DWORD dwLostCount = 0;   // handles that were lost, ever
    // While set, IceLibInit keeps the transport instead of dropping it.
    bool bExplicit = false;  // a test handed the transport in
};

// The driver object's destructor still stops the device at unload.
IceLibState g_IceLibState HX_SERVICE_OBJECT;

IceLibState& State() { return g_IceLibState; }

// The caller holds the mutex. The transport is created only when none was set, so one handed in by
// IceLibSetTransport is used as it is.
std::shared_ptr<CIceTransport> TransportLocked(IceLibState& s)
{
    if (!s.pTransport)
        s.pTransport = CreateIceTransportFromEnvironment();
    return s.pTransport;
}

// An unknown token is ignored, so closing the same handle a second time does nothing.
void CloseHandleLocked(IceLibState& s, HANDLE h)
{
    auto it = s.mapHandles.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == s.mapHandles.end())
        return;
    if (s.pTransport)
        s.pTransport->Close(it->second.nConn);
    s.mapHandles.erase(it);
}

void ResetEntriesLocked(IceLibState& s)
{
    for (auto& e : s.table) {
        if (e.hDevice != INVALID_HANDLE_VALUE)
            CloseHandleLocked(s, e.hDevice);
        e = IceLibDevice{};
    }
}

// Only the handle is copied under the lock; the lock is released before the exchange that uses it.
HANDLE HandleOfIndex(BYTE byIndex)
{
    if (byIndex >= ICELIB_MAX_DEVICES)
        return INVALID_HANDLE_VALUE;
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.table[byIndex].hDevice;
}

BOOL Exchange(HANDLE h, const BYTE* pCdb, IceDataDir dir, BYTE* pData, DWORD dwLen)
{
    if (dwLen > ICE_MAX_DATA_LENGTH || (dwLen && !pData))
        return FALSE;
    auto& s = State();
    std::shared_ptr<CIceTransport> pTransport;
    int nConn;
    DWORD dwTimeout;
    {
        // Everything the transfer needs is copied under the lock, so a slow board does not hold up
        // other calls. The shared_ptr copy keeps the transport alive even if IceLibSetTransport
        // replaces it meanwhile.
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.mapHandles.find(reinterpret_cast<std::uintptr_t>(h));
        if (it == s.mapHandles.end() || !s.pTransport || it->second.bLost)
            return FALSE;
        pTransport = s.pTransport;
        nConn = it->second.nConn;
        // The command's own estimate, capped by the overall setting; for example, an estimate of
        // 20000 ms with dwTimeoutMs 5000 waits 5000 ms.
        dwTimeout = std::min(IceCommandTimeoutMs(pCdb, dwLen, it->second.nPowerOnWait), s.dwTimeoutMs);
        if (!IceCommandWritesFlash(pCdb))
            dwTimeout = std::min(dwTimeout, s.dwShortTimeoutMs);
    }
    // A zero-length transfer always goes with no direction, whatever the caller asked for.
    if (dwLen == 0)
        dir = IceDataDir::None;
    if (pTransport->Exchange(nConn, pCdb, dir, pData, dwLen, dwTimeout)) {
        // After a successful set-ICE-type, byte 8 becomes the power-on wait that later time-outs
        // use. The handle is looked up again because it may have been closed while the lock was
        // free.
        if (pCdb[0] == ICE_DIR_WRITE && pCdb[6] == ICE_W_SET_ICE_TYPE) {
            std::lock_guard<std::mutex> lock(s.mutex);
            auto it = s.mapHandles.find(reinterpret_cast<std::uintptr_t>(h));
            if (it != s.mapHandles.end())
                it->second.nPowerOnWait = pCdb[8];
        }
        return TRUE;
    }
    // Only a failure the transport reports as a lost board marks the handle, and the lost count
    // rises once per handle.
    if (pTransport->LastFailureLost(nConn)) {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.mapHandles.find(reinterpret_cast<std::uintptr_t>(h));
        if (it != s.mapHandles.end() && !it->second.bLost) {
            it->second.bLost = true;
            ++s.dwLostCount;
        }
    }
    return FALSE;
}

BOOL BlocksOut(HANDLE h, const ICECommandBlock& cb, DWORD dwBlocks, const BYTE* pData)
{
    // The block count is capped before multiplying, so the byte count stays within
    // ICE_MAX_DATA_LENGTH and cannot overflow.
    if (dwBlocks > ICE_MAX_DATA_LENGTH / ICE_BLOCK_SIZE)
        return FALSE;
    return Exchange(h, cb.ab, IceDataDir::Out, const_cast<BYTE*>(pData), dwBlocks * ICE_BLOCK_SIZE);
}

BOOL BlocksIn(HANDLE h, const ICECommandBlock& cb, DWORD dwBlocks, BYTE* pData)
{
    if (dwBlocks > ICE_MAX_DATA_LENGTH / ICE_BLOCK_SIZE)
        return FALSE;
    return Exchange(h, cb.ab, IceDataDir::In, pData, dwBlocks * ICE_BLOCK_SIZE);
}

// Identity bytes as text: printable characters as they are, others as \xNN; trailing zero bytes left out.
std::string IdentityText(const BYTE* p, std::size_t n)
{
    // For example, the bytes 41 42 0A 00 become "AB\x0A".
    while (n > 0 && p[n - 1] == 0)
        --n;
    std::string text = "\"";
    for (std::size_t i = 0; i < n; ++i) {
        // Quotes and backslashes are written as hex, so the quoted text stays unambiguous.
        if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') {
            text += static_cast<char>(p[i]);
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            text += "\\x";
            text += kHex[p[i] >> 4];
            text += kHex[p[i] & 0xF];
        }
    }
    return text + "\"";
}

ICECommandBlock PageBlock(BYTE byDir, BYTE byCode, BYTE byFirstPage, BYTE byPageCount)
{
    // Page commands carry the first page in byte 7 and the page count in byte 8.
    ICECommandBlock cb = ICECommandBlock::Make(byDir, byCode);
    cb[7] = byFirstPage;
    cb[8] = byPageCount;
    return cb;
}

}  // namespace

BOOL IceLibInit()
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Closes every found board's connection and empties the table.
    ResetEntriesLocked(s);
    s.wFound = 0;
    // Every device start looks at the boards afresh, as a drive scan would.
    if (!s.bExplicit && s.mapHandles.empty())
        s.pTransport.reset();
    return TRUE;
}

WORD IceLibSearch(const char* pszIdentity)
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.wFound = 0;
    s.notes.clear();
    ResetEntriesLocked(s);
    // An empty identity would match every drive whose INQUIRY data stops before byte 36.
    if (!pszIdentity || !*pszIdentity)
        return 0;
    BYTE abWant[8] = {};
    // Only the first eight characters count, and shorter identities are zero-padded; for example,
    // "ICE" compares as I, C, E and five zeros.
    std::memcpy(abWant, pszIdentity, strnlen(pszIdentity, sizeof abWant));

    auto pTransport = TransportLocked(s);
    for (const IceDrive& drive : pTransport->ListDrives()) {
        // Once the table is full, later drives are neither opened nor noted.
        if (s.wFound >= ICELIB_MAX_DEVICES)
            break;
        const std::string strName = pTransport->UserName(drive);
        const int nConn = pTransport->Open(drive);
        if (nConn < 0) {
            if (!strName.empty())
                s.notes.push_back(strName + ": nothing answers there");
            continue;
        }
        // INQUIRY (0x12) with 56 in byte 4, so the reply reaches bytes 36-43, where the identity
        // sits.
        BYTE abInquiry[16] = {0x12, 0, 0, 0, 56};
        BYTE abReply[56] = {};
        // A drive that does not answer its INQUIRY at once is no board to wait for.
        const DWORD dwTimeout = std::min({ICE_TIMEOUT_FLOOR_MS, s.dwShortTimeoutMs, s.dwTimeoutMs});
        const BOOL bAnswered =
            pTransport->Exchange(nConn, abInquiry, IceDataDir::In, abReply, sizeof abReply, dwTimeout);
        // Drives without a user name leave no note.
        if (!bAnswered && !strName.empty())
            s.notes.push_back(strName + ": no answer to the board's inquiry");
        else if (bAnswered && std::memcmp(abReply + 36, abWant, sizeof abWant) != 0 && !strName.empty())
            s.notes.push_back(strName + ": a board of another kind, " + IdentityText(abReply + 36, 8) + ", not " +
                              IdentityText(abWant, sizeof abWant));
        if (bAnswered && std::memcmp(abReply + 36, abWant, sizeof abWant) == 0) {
            const std::uintptr_t uHandle = s.uNextHandle++;
            // The connection stays open, held by the handle map, until the handle is closed.
            s.mapHandles[uHandle] = OpenHandle{nConn};
            IceLibDevice& e = s.table[s.wFound];
            e.hDevice = reinterpret_cast<HANDLE>(uHandle);
            e.byKey = drive.byKey;
            e.strBoard = drive.strBoard.empty() ? drive.strPath : drive.strBoard;
            e.nInUse = 1;
            // The drive letter gives a slot number: key 'C' gives 2, and slot 2's bySlotOfDrive
            // then names this board's slot. Keys outside that range are skipped.
            const int nDrive = drive.byKey - 'A';
            if (nDrive >= 0 && nDrive < ICELIB_MAX_DEVICES)
                s.table[nDrive].bySlotOfDrive = static_cast<BYTE>(s.wFound);
            ++s.wFound;
        } else {
            // A drive that did not match has its connection closed at once.
            pTransport->Close(nConn);
        }
    }
    return s.wFound;
}

std::vector<std::string> IceLibSearchNotes()
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.notes;
}

HANDLE IceLibGetHandle(BYTE byIndex) { return HandleOfIndex(byIndex); }

BYTE IceLibGetKey(BYTE byIndex)
{
    if (byIndex >= ICELIB_MAX_DEVICES)
        return 0;
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.table[byIndex].byKey;
}

std::string IceLibGetBoard(BYTE byIndex)
{
    if (byIndex >= ICELIB_MAX_DEVICES)
        return {};
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.table[byIndex].strBoard;
}

WORD IceLibFoundCount()
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.wFound;
}

BOOL IceLibCloseDevice(BYTE byIndex)
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Two sentinel values: NONE does nothing, and ALL closes every slot.
    if (byIndex == ICELIB_CLOSE_NONE)
        return TRUE;
    if (byIndex == ICELIB_CLOSE_ALL) {
        ResetEntriesLocked(s);
        return TRUE;
    }
    // An index out of range succeeds without doing anything.
    if (byIndex >= ICELIB_MAX_DEVICES)
        return TRUE;
    IceLibDevice& e = s.table[byIndex];
    if (e.hDevice != INVALID_HANDLE_VALUE)
        CloseHandleLocked(s, e.hDevice);
    // The count never goes below zero.
    if (s.wFound)
        --s.wFound;
    e = IceLibDevice{};
    return TRUE;
}

void IceLibCloseAll()
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Unlike IceLibCloseDevice, the slot's other fields stay. The transport's Release runs
    // afterwards; for ASPI, that unloads the library.
    for (auto& e : s.table) {
        if (e.hDevice == INVALID_HANDLE_VALUE)
            continue;
        CloseHandleLocked(s, e.hDevice);
        e.hDevice = INVALID_HANDLE_VALUE;
    }
    if (s.pTransport)
        s.pTransport->Release();
}

BOOL IceLibWriteBlocks(BYTE byIndex, const ICECommandBlock& cb, DWORD dwBlocks, const BYTE* pData)
{
    return BlocksOut(HandleOfIndex(byIndex), cb, dwBlocks, pData);
}
BOOL IceLibReadBlocks(BYTE byIndex, const ICECommandBlock& cb, DWORD dwBlocks, BYTE* pData)
{
    return BlocksIn(HandleOfIndex(byIndex), cb, dwBlocks, pData);
}
BOOL IceLibWriteBlocksTo(HANDLE hDevice, const ICECommandBlock& cb, DWORD dwBlocks, const BYTE* pData)
{
    return BlocksOut(hDevice, cb, dwBlocks, pData);
}
BOOL IceLibReadBlocksFrom(HANDLE hDevice, const ICECommandBlock& cb, DWORD dwBlocks, BYTE* pData)
{
    return BlocksIn(hDevice, cb, dwBlocks, pData);
}

BOOL IceLibWritePages(BYTE byIndex, BYTE byFirstPage, BYTE byPageCount, BYTE byCode, const BYTE* pData)
{
    return IceLibWritePagesTo(HandleOfIndex(byIndex), byFirstPage, byPageCount, byCode, pData);
}
BOOL IceLibReadPages(BYTE byIndex, BYTE byFirstPage, BYTE byPageCount, BYTE byCode, BYTE* pData)
{
    return IceLibReadPagesFrom(HandleOfIndex(byIndex), byFirstPage, byPageCount, byCode, pData);
}
BOOL IceLibWritePagesTo(HANDLE hDevice, BYTE byFirstPage, BYTE byPageCount, BYTE byCode, const BYTE* pData)
{
    const ICECommandBlock cb = PageBlock(ICE_DIR_WRITE, byCode, byFirstPage, byPageCount);
    // A BYTE page count keeps the length at 255 pages or fewer, and Exchange still rejects
    // anything over ICE_MAX_DATA_LENGTH.
    return Exchange(hDevice, cb.ab, IceDataDir::Out, const_cast<BYTE*>(pData), byPageCount * ICE_PAGE_SIZE);
}
BOOL IceLibReadPagesFrom(HANDLE hDevice, BYTE byFirstPage, BYTE byPageCount, BYTE byCode, BYTE* pData)
{
    const ICECommandBlock cb = PageBlock(ICE_DIR_READ, byCode, byFirstPage, byPageCount);
    return Exchange(hDevice, cb.ab, IceDataDir::In, pData, byPageCount * ICE_PAGE_SIZE);
}

BOOL IceLibPassThrough(HANDLE hDevice, const BYTE abCdb[16], BYTE* pData, DWORD dwLen, int nDir)
{
    // Only the two listed directions pass, and a zero length still becomes no direction in
    // Exchange.
    if (nDir != ICELIB_DIR_IN && nDir != ICELIB_DIR_OUT)
        return FALSE;
    return Exchange(hDevice, abCdb, nDir == ICELIB_DIR_IN ? IceDataDir::In : IceDataDir::Out, pData, dwLen);
}

void IceLibSetTransport(std::shared_ptr<CIceTransport> pTransport)
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Connections left outside the table are closed through the old transport before it is
    // replaced.
    ResetEntriesLocked(s);
    for (auto& [uHandle, open] : s.mapHandles)
        if (s.pTransport)
            s.pTransport->Close(open.nConn);
    s.mapHandles.clear();
    s.wFound = 0;
    s.dwLostCount = 0;
    // A null transport clears bExplicit, so the next use creates one from the environment.
    s.bExplicit = pTransport != nullptr;
    s.pTransport = std::move(pTransport);
}

BOOL IceLibIsLost(HANDLE hDevice)
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.mapHandles.find(reinterpret_cast<std::uintptr_t>(hDevice));
    // An unknown handle reports as not lost.
    return it != s.mapHandles.end() && it->second.bLost ? TRUE : FALSE;
}

DWORD IceLibLostCount()
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.dwLostCount;
}

void IceLibSetTimeout(DWORD dwMs)
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.dwTimeoutMs = dwMs;
}

void IceLibSetShortTimeout(DWORD dwMs)
{
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.dwShortTimeoutMs = dwMs;
}

IceLibDevice IceLibGetEntry(BYTE byIndex)
{
    if (byIndex >= ICELIB_MAX_DEVICES)
        return {};
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.table[byIndex];
}
