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
    if (i < 0) {
        i = CountLocked();
        if (i >= SHARED_DEVICE_RECORDS)
            return TableFull;
        std::memset(&Section()->aRecords[i], 0, sizeof(SharedDeviceRecord));
        const std::string strText = BoardText(strBoard);
        std::memcpy(Section()->aRecords[i].szBoard, strText.data(), strText.size());
        Section()->nCount = i + 1;
    }
    SharedDeviceRecord& rec = Section()->aRecords[i];
    rec.byKey = byKey;
    rec.dwDevice = dwDevice;
    CopyBounded(rec.szIdentity, sizeof rec.szIdentity, pszIdentity);
    return Free;
}

bool CSharedDeviceTable::Claim(const std::string& strBoard, std::uint32_t dwDevice)
{
    if (!Attach())
        return false;
    CLock lock(*this);
    if (!lock.Held())
        return false;
    const int i = FindLocked(strBoard);
    if (i < 0)
        return true;
    if (HeldLocked(i))
        return false;
    if (!MarkClaim(i))
        return false;
    m_abMine[i] = true;
    SharedDeviceRecord& rec = Section()->aRecords[i];
    rec.nInUse = 1;
    rec.dwDevice = dwDevice;
    return true;
}

void CSharedDeviceTable::Release(const std::string& strBoard)
{
    if (!IsAttached())
        return;
    CLock lock(*this);
    const int i = FindLocked(strBoard);
    if (i < 0 || !m_abMine[i])
        return;
    m_abMine[i] = false;
    Section()->aRecords[i].nInUse = 0;
    UnmarkClaim(i);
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
