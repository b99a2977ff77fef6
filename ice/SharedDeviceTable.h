// The device table shared by every process of this user that loads the driver library: up to 32
// records of boards by key, each saying whether some process has claimed the board.
//
// The section keeps the fixed layout below (117,588 bytes) in shared memory named after the library's
// own file, so every process loading the same library file meets the same table; it lives while some
// process holds it. Fills, claims and releases are check-and-set under the table's cross-process lock.
// A claim is also marked with a lock of the claiming process, so the claim of a process that died
// without releasing it counts as free. Records written by other processes are read with the count
// clamped to 0..32 and texts bounded to their fields.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/WinTypes.h"
#include "platform/shm/SharedSegment.h"

inline constexpr int SHARED_DEVICE_RECORDS = 32;

#pragma pack(push, 1)
struct SharedDeviceRecord {
  std::int32_t nInUse;          // 1 while a process has claimed the board
  BYTE byKey;                   // the board's drive letter
  BYTE abReserved1[3404];
  char szIdentity[64];          // the chip's ICE name when the record was written; "" when too long
  BYTE abReserved2[128];
  char szFWVersion[64];         // "V%x.%x\n" of the last version query
  std::uint32_t dwDevice;       // device handle of the claiming process
  BYTE abReserved3[4];
};

struct SharedDeviceSection {
  BYTE abReserved[36];
  std::int32_t nCount;
  SharedDeviceRecord aRecords[SHARED_DEVICE_RECORDS];
  BYTE abReservedTail[12];
};
#pragma pack(pop)

static_assert(sizeof(SharedDeviceRecord) == 3673);
static_assert(offsetof(SharedDeviceRecord, byKey) == 4);
static_assert(offsetof(SharedDeviceRecord, szIdentity) == 3409);
static_assert(offsetof(SharedDeviceRecord, szFWVersion) == 3601);
static_assert(offsetof(SharedDeviceRecord, dwDevice) == 3665);
static_assert(sizeof(SharedDeviceSection) == 117588);
static_assert(offsetof(SharedDeviceSection, nCount) == 36);
static_assert(offsetof(SharedDeviceSection, aRecords) == 40);

class CSharedDeviceTable {
 public:
  enum FillResult : BYTE { Taken = 0, Free = 1, TableFull = 0x39 };

  // Attaches on first use; false when the shared memory cannot be had (every call then answers as
  // for a table that is full).
  bool Attach();
  void Detach();

  // Looks up (or adds) the board's record: Taken while another live process holds it; Free after
  // storing the handle and identity; TableFull when a new record was needed and there was no room.
  FillResult Fill(BYTE byKey, std::uint32_t dwDevice, const char* pszIdentity);
  // Marks the board's record in use by this process; false when a live process (this one included)
  // holds it.
  // A board without a record (table full) is claimed without one.
  bool Claim(BYTE byKey, std::uint32_t dwDevice);
  // Clears this process's claim of the board; another process's claim stays.
  void Release(BYTE byKey);
  void SetVersion(BYTE byKey, const std::string& strVersion);

  // A copy of the section as it stands (tests).
  bool Snapshot(SharedDeviceSection& out);
  // The name of the shared memory segment for this library file.
  static std::string SegmentBase();

 private:
  SharedDeviceSection* Section();
  int CountLocked();
  int FindLocked(BYTE byKey);
  bool HeldLocked(int nRecord);

  platform::shm::Segment m_Segment;
  bool m_bTried = false;
  bool m_abMine[SHARED_DEVICE_RECORDS] = {};  // records this process has claimed
};

CSharedDeviceTable& SharedDeviceTable();
