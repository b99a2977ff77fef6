// The device table's records, the same on every platform; SharedDeviceTablePosix.cpp and
// SharedDeviceTableWin32.cpp hold the section, its lock and the claims' marks.
#include "ice/SharedDeviceTable.h"
#include "platform/ServiceObject.h"

#include <cstdio>
#include <cstring>

namespace {

void CopyBounded(char* pDst, std::size_t nSize, const char* pszSrc)
{
    std::memset(pDst, 0, nSize);
    if (!pszSrc)
        return;
    const std::size_t n = strnlen(pszSrc, nSize);
    if (n < nSize)
        std::memcpy(pDst, pszSrc, n);  // a text that does not fit leaves the field empty
}

// The text a board's record is found by. One too long for its field is kept as a hash of the whole
// and its end, so that two boards with a long common start do not meet in one record.
std::string BoardText(const std::string& strBoard)
{
    constexpr std::size_t kField = sizeof(SharedDeviceRecord::szBoard);
    if (strBoard.size() < kField)
        return strBoard;
    char sz[24];
    const auto hash = CSharedDeviceTable::Hash(strBoard.data(), strBoard.size());
    std::snprintf(sz, sizeof sz, "#%016llx:", static_cast<unsigned long long>(hash));
    return sz + strBoard.substr(strBoard.size() - (kField - 1 - std::strlen(sz)));
}

}  // namespace

CSharedDeviceTable g_SharedDeviceTable HX_SERVICE_OBJECT;

CSharedDeviceTable& SharedDeviceTable() { return g_SharedDeviceTable; }

std::uint64_t CSharedDeviceTable::Hash(const void* pData, std::size_t nBytes)
{
    // FNV-1a
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < nBytes; ++i)
        h = (h ^ static_cast<const unsigned char*>(pData)[i]) * 1099511628211ull;
    return h;
}

int CSharedDeviceTable::CountLocked()
{
    const std::int32_t n = Section()->nCount;
    return n < 0 ? 0 : n > SHARED_DEVICE_RECORDS ? SHARED_DEVICE_RECORDS : n;
}

int CSharedDeviceTable::FindLocked(const std::string& strBoard)
{
    if (strBoard.empty())
        return -1;
    const std::string strText = BoardText(strBoard);
    const int n = CountLocked();
    for (int i = 0; i < n; ++i) {
        const char* pszBoard = Section()->aRecords[i].szBoard;
        if (strnlen(pszBoard, sizeof(SharedDeviceRecord::szBoard)) == strText.size() &&
            std::memcmp(pszBoard, strText.data(), strText.size()) == 0)
            return i;
    }
    return -1;
}

bool CSharedDeviceTable::HeldLocked(int nRecord)
{
    SharedDeviceRecord& rec = Section()->aRecords[nRecord];
    if (!rec.nInUse)
        return false;
    if (m_abMine[nRecord] || ClaimedElsewhere(nRecord))
        return true;
    // The claimer is gone without releasing the board (or it is this process's own stale claim).
    rec.nInUse = 0;
    UnmarkClaim(nRecord);
    return false;
}

std::string CSharedDeviceTable::BoardLockBase(const std::string& strBoard)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "board-%016llx",
                  static_cast<unsigned long long>(Hash(strBoard.data(), strBoard.size())));
    return sz;
}

std::string CSharedDeviceTable::BoardLockName(const std::string& strBoard)
{
    return platform::shm::NamedLock::ObjectName(BoardLockBase(strBoard));
}

int CSharedDeviceTable::ReusableLocked()
{
    const int n = CountLocked();
    for (int i = 0; i < n; ++i)
        if (!HeldLocked(i))
            return i;
    return -1;
}

int CSharedDeviceTable::MakeRecordLocked(const std::string& strBoard)
{
    int i = CountLocked();
    if (i < SHARED_DEVICE_RECORDS)
        Section()->nCount = i + 1;
    else if ((i = ReusableLocked()) < 0)
        return -1;
    SharedDeviceRecord& rec = Section()->aRecords[i];
    std::memset(&rec, 0, sizeof rec);
    const std::string strText = BoardText(strBoard);
    std::memcpy(rec.szBoard, strText.data(), strText.size());
    return i;
}

bool CSharedDeviceTable::BoardHeldElsewhere(const std::string& strBoard)
{
    if (m_BoardLocks.count(strBoard))
        return true;  // by this attachment
    // One that cannot be asked is left to the claim, which says why it cannot take it.
    return platform::shm::NamedLock::Probe(BoardLockBase(strBoard)) == platform::shm::NamedLock::State::Held;
}

void CSharedDeviceTable::ReleaseBoardLocks() { m_BoardLocks.clear(); }

CSharedDeviceTable::FillResult CSharedDeviceTable::Fill(const std::string& strBoard, BYTE byKey, std::uint32_t dwDevice,
                                                        const char* pszIdentity)
{
    if (strBoard.empty() || !Attach())
        return TableFull;
    CLock lock(*this);
    if (!lock.Held())
        return TableFull;
    int i = FindLocked(strBoard);
    if (i >= 0 && HeldLocked(i))
        return Taken;
    if (BoardHeldElsewhere(strBoard))
        return Taken;
    if (i < 0) {
        // With every record used, the claim takes the record of a board nobody holds: taking it now
        // could take the record of the next board of this very list.
        if (CountLocked() >= SHARED_DEVICE_RECORDS)
            return ReusableLocked() >= 0 ? Free : TableFull;
        i = MakeRecordLocked(strBoard);
    }
    SharedDeviceRecord& rec = Section()->aRecords[i];
    rec.byKey = byKey;
    rec.dwDevice = dwDevice;
    CopyBounded(rec.szIdentity, sizeof rec.szIdentity, pszIdentity);
    return Free;
}

CSharedDeviceTable::ClaimResult CSharedDeviceTable::Claim(const std::string& strBoard, std::uint32_t dwDevice)
{
    m_strClaimError.clear();
    if (strBoard.empty() || !Attach())
        return ClaimResult::Taken;
    CLock lock(*this);
    if (!lock.Held())
        return ClaimResult::Taken;
    int i = FindLocked(strBoard);
    if ((i >= 0 && HeldLocked(i)) || m_BoardLocks.count(strBoard))
        return ClaimResult::Taken;
    // The board's lock first: a copy of the library in another folder, with a table of its own, may
    // hold the board.
    platform::shm::NamedLock& boardLock = m_BoardLocks.try_emplace(strBoard).first->second;
    const auto taken = boardLock.Acquire(BoardLockBase(strBoard));
    if (taken != platform::shm::NamedLock::Result::Acquired) {
        if (taken == platform::shm::NamedLock::Result::Failed)
            m_strClaimError = boardLock.Error();
        m_BoardLocks.erase(strBoard);
        return taken == platform::shm::NamedLock::Result::Held ? ClaimResult::Taken : ClaimResult::LockFailed;
    }
    if (i < 0 && (i = MakeRecordLocked(strBoard)) < 0) {
        m_BoardLocks.erase(strBoard);
        return ClaimResult::TableFull;
    }
    if (!MarkClaim(i)) {
        m_BoardLocks.erase(strBoard);
        return ClaimResult::Taken;
    }
    m_abMine[i] = true;
    SharedDeviceRecord& rec = Section()->aRecords[i];
    rec.nInUse = 1;
    rec.dwDevice = dwDevice;
    return ClaimResult::Claimed;
}

void CSharedDeviceTable::Release(const std::string& strBoard)
{
    if (!IsAttached())
        return;
    CLock lock(*this);
    const int i = FindLocked(strBoard);
    if (i >= 0 && m_abMine[i]) {
        m_abMine[i] = false;
        Section()->aRecords[i].nInUse = 0;
        UnmarkClaim(i);
    }
    // Its record may be gone (a count a broken peer wrote); the board is let go all the same.
    m_BoardLocks.erase(strBoard);
}

void CSharedDeviceTable::SetVersion(const std::string& strBoard, const std::string& strVersion)
{
    if (!IsAttached())
        return;
    CLock lock(*this);
    const int i = FindLocked(strBoard);
    if (i < 0)
        return;
    SharedDeviceRecord& rec = Section()->aRecords[i];
    CopyBounded(rec.szFWVersion, sizeof rec.szFWVersion, strVersion.c_str());
}

bool CSharedDeviceTable::Snapshot(SharedDeviceSection& out)
{
    if (!Attach())
        return false;
    CLock lock(*this);
    std::memcpy(&out, Section(), sizeof out);
    return true;
}
