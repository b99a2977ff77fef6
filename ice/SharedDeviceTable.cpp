#include "platform/ServiceObject.h"
#include "ice/SharedDeviceTable.h"

#include <cstdio>
#include <cstring>

#include "platform/ModulePath.h"

namespace {

void CopyBounded(char* pDst, std::size_t nSize, const char* pszSrc) {
  std::memset(pDst, 0, nSize);
  if (!pszSrc) return;
  const std::size_t n = strnlen(pszSrc, nSize);
  if (n < nSize) std::memcpy(pDst, pszSrc, n);  // a text that does not fit leaves the field empty
}

}  // namespace

CSharedDeviceTable g_SharedDeviceTable HX_SERVICE_OBJECT;

CSharedDeviceTable& SharedDeviceTable() { return g_SharedDeviceTable; }

std::string CSharedDeviceTable::SegmentBase() {
  // One table per library file: the name carries a hash of the file's path.
  const std::string strPath = platform::GetModulePath(reinterpret_cast<const void*>(&SharedDeviceTable));
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : strPath) h = (h ^ c) * 1099511628211ull;
  char sz[40];
  std::snprintf(sz, sizeof sz, "myseg-%016llx", static_cast<unsigned long long>(h));
  return sz;
}

bool CSharedDeviceTable::Attach() {
  if (m_Segment.IsOpen()) return true;
  if (m_bTried) return false;
  m_bTried = true;
  return m_Segment.Create(SegmentBase(), sizeof(SharedDeviceSection));
}

void CSharedDeviceTable::Detach() {
  m_Segment.Close();
  for (bool& b : m_abMine) b = false;
  m_bTried = false;
}

SharedDeviceSection* CSharedDeviceTable::Section() {
  return static_cast<SharedDeviceSection*>(m_Segment.Data());
}

int CSharedDeviceTable::CountLocked() {
  const std::int32_t n = Section()->nCount;
  return n < 0 ? 0 : n > SHARED_DEVICE_RECORDS ? SHARED_DEVICE_RECORDS : n;
}

int CSharedDeviceTable::FindLocked(BYTE byKey) {
  const int n = CountLocked();
  for (int i = 0; i < n; ++i)
    if (Section()->aRecords[i].byKey == byKey) return i;
  return -1;
}

bool CSharedDeviceTable::HeldLocked(int nRecord) {
  SharedDeviceRecord& rec = Section()->aRecords[nRecord];
  if (!rec.nInUse) return false;
  if (m_abMine[nRecord] || m_Segment.SlotMarkedElsewhere(nRecord)) return true;
  // The claimer is gone without releasing the board (or it is this process's own stale claim).
  rec.nInUse = 0;
  m_Segment.UnmarkSlot(nRecord);
  return false;
}

CSharedDeviceTable::FillResult CSharedDeviceTable::Fill(BYTE byKey, std::uint32_t dwDevice, const char* pszIdentity) {
  if (!Attach()) return TableFull;
  platform::shm::Segment::Lock lock(m_Segment);
  if (!lock.Held()) return TableFull;
  int i = FindLocked(byKey);
  if (i >= 0 && HeldLocked(i)) return Taken;
  if (i < 0) {
    i = CountLocked();
    if (i >= SHARED_DEVICE_RECORDS) return TableFull;
    std::memset(&Section()->aRecords[i], 0, sizeof(SharedDeviceRecord));
    Section()->aRecords[i].byKey = byKey;
    Section()->nCount = i + 1;
  }
  SharedDeviceRecord& rec = Section()->aRecords[i];
  rec.dwDevice = dwDevice;
  CopyBounded(rec.szIdentity, sizeof rec.szIdentity, pszIdentity);
  return Free;
}

bool CSharedDeviceTable::Claim(BYTE byKey, std::uint32_t dwDevice) {
  if (!Attach()) return true;
  platform::shm::Segment::Lock lock(m_Segment);
  if (!lock.Held()) return true;
  const int i = FindLocked(byKey);
  if (i < 0) return true;
  if (HeldLocked(i)) return false;
  if (!m_Segment.MarkSlot(i)) return false;
  m_abMine[i] = true;
  SharedDeviceRecord& rec = Section()->aRecords[i];
  rec.nInUse = 1;
  rec.dwDevice = dwDevice;
  return true;
}

void CSharedDeviceTable::Release(BYTE byKey) {
  if (!m_Segment.IsOpen()) return;
  platform::shm::Segment::Lock lock(m_Segment);
  const int i = FindLocked(byKey);
  if (i < 0 || !m_abMine[i]) return;
  m_abMine[i] = false;
  Section()->aRecords[i].nInUse = 0;
  m_Segment.UnmarkSlot(i);
}

void CSharedDeviceTable::SetVersion(BYTE byKey, const std::string& strVersion) {
  if (!m_Segment.IsOpen()) return;
  platform::shm::Segment::Lock lock(m_Segment);
  const int i = FindLocked(byKey);
  if (i < 0) return;
  SharedDeviceRecord& rec = Section()->aRecords[i];
  CopyBounded(rec.szFWVersion, sizeof rec.szFWVersion, strVersion.c_str());
}

bool CSharedDeviceTable::Snapshot(SharedDeviceSection& out) {
  if (!Attach()) return false;
  platform::shm::Segment::Lock lock(m_Segment);
  std::memcpy(&out, Section(), sizeof out);
  return true;
}
