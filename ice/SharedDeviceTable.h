// The device table shared by every process of this user that loads the driver library: up to 32
// records of boards, each saying whether some process has claimed the board.
//
// A record is found by the board itself (its device path, or a simulated board's socket address),
// never by the drive letter: each process numbers the boards it finds in an order of its own.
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
    std::int32_t nInUse;  // 1 while a process has claimed the board
    BYTE byKey;           // the board's drive letter in the process that wrote the record
    char szBoard[260];    // what the record is found by: the board's device path or address
    BYTE abReserved1[3144];
    char szIdentity[64];  // the chip's ICE name when the record was written; "" when too long
    BYTE abReserved2[128];
    char szFWVersion[64];    // "V%x.%x\n" of the last version query
    std::uint32_t dwDevice;  // device handle of the claiming process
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
static_assert(offsetof(SharedDeviceRecord, szBoard) == 5);
static_assert(offsetof(SharedDeviceRecord, szIdentity) == 3409);
static_assert(offsetof(SharedDeviceRecord, szFWVersion) == 3601);
static_assert(offsetof(SharedDeviceRecord, dwDevice) == 3665);
static_assert(sizeof(SharedDeviceSection) == 117588);
static_assert(offsetof(SharedDeviceSection, nCount) == 36);
static_assert(offsetof(SharedDeviceSection, aRecords) == 40);

class CSharedDeviceTable {
public:
    enum FillResult : BYTE { Taken = 0, Free = 1, TableFull = 0x39 };

    // Attaches, or tries again; false when the shared memory cannot be had (AttachError() says why).
    // Without the table no board is claimed: nothing would keep another process off it.
    bool Attach();
    void Detach();
    const std::string& AttachError() const { return m_Segment.Error(); }

    // Looks up (or adds) the board's record: Taken while another live process holds it; Free after
    // storing the key, handle and identity; TableFull when a new record was needed and there was no
    // room, or when the table cannot be had.
    FillResult Fill(const std::string& strBoard, BYTE byKey, std::uint32_t dwDevice, const char* pszIdentity);
    // Marks the board's record in use by this process; false when a live process (this one included)
    // holds it, or when the table cannot be had.
    // A board without a record (table full) is claimed without one.
    bool Claim(const std::string& strBoard, std::uint32_t dwDevice);
    // Clears this process's claim of the board; another process's claim stays.
    void Release(const std::string& strBoard);
    void SetVersion(const std::string& strBoard, const std::string& strVersion);

    // A copy of the section as it stands (tests).
    bool Snapshot(SharedDeviceSection& out);
    // The name of the shared memory segment for this library file.
    static std::string SegmentBase();

private:
    SharedDeviceSection* Section();
    int CountLocked();
    int FindLocked(const std::string& strBoard);
    bool HeldLocked(int nRecord);

    platform::shm::Segment m_Segment;
    bool m_abMine[SHARED_DEVICE_RECORDS] = {};  // records this process has claimed
};

CSharedDeviceTable& SharedDeviceTable();
