// The device table shared by the processes that load the driver library (elsewhere than on Windows:
// of this user): up to 32 records of boards, each saying whether some process has claimed the board.
//
// A record is found by the board itself (its device path, or a simulated board's socket address),
// never by the drive letter: each process numbers the boards it finds in an order of its own.
//
// The section keeps the fixed layout below (117,588 bytes), one copy for every process that loads the
// same library file: on Windows the library's shared data section ".myseg", elsewhere shared memory
// named after the library's file that lives while some process holds it. Fills, claims and releases
// are check-and-set under the table's cross-process lock (Windows: a mutex named after the library's
// file). A claim also says who holds it, so the claim of a process that died without releasing it
// counts as free: elsewhere a lock of the claiming process marks it; on Windows the record names the
// process, its start and its attachment to the table. Records written by other processes are read
// with the count clamped to 0..32 and texts bounded to their fields.
//
// The table is one per library file, so a copy of the library in another folder keeps a table of its
// own. A claim therefore also holds a lock named after the board itself, which every copy meets; a
// board whose lock another holder has is taken, whatever the table says. When the 32 records are
// used up, the record of a board that nobody holds is given to the board being claimed; a claim for
// which no record can be had is refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/WinTypes.h"
#include "platform/shm/NamedLock.h"
#include "platform/shm/SharedSegment.h"

inline constexpr int SHARED_DEVICE_RECORDS = 32;

#pragma pack(push, 1)
struct SharedDeviceRecord {
    std::int32_t nInUse;  // 1 while a process has claimed the board
    BYTE byKey;           // the board's drive letter in the process that wrote the record
    char szBoard[260];    // what the record is found by: the board's device path or address
    // The claim's holder where the record tells it (Windows): process id, the process's start
    // (creation time, since ids are given again) and the holder's attachment within the process.
    std::uint32_t dwClaimProcess;
    std::uint64_t qwClaimStarted;
    std::uint32_t dwClaimAttachment;
    BYTE abReserved1[3128];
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
static_assert(offsetof(SharedDeviceRecord, abReserved1) == 281);
static_assert(offsetof(SharedDeviceRecord, szIdentity) == 3409);
static_assert(offsetof(SharedDeviceRecord, szFWVersion) == 3601);
static_assert(offsetof(SharedDeviceRecord, dwDevice) == 3665);
static_assert(sizeof(SharedDeviceSection) == 117588);
static_assert(offsetof(SharedDeviceSection, nCount) == 36);
static_assert(offsetof(SharedDeviceSection, aRecords) == 40);

class CSharedDeviceTable {
public:
    enum FillResult : BYTE { Taken = 0, Free = 1, TableFull = 0x39 };
    enum class ClaimResult { Claimed, Taken, TableFull, LockFailed };

    CSharedDeviceTable() = default;
    ~CSharedDeviceTable() { Detach(); }
    CSharedDeviceTable(const CSharedDeviceTable&) = delete;
    CSharedDeviceTable& operator=(const CSharedDeviceTable&) = delete;

    // Attaches, or tries again; false when the table cannot be had (AttachError() says why). Without
    // the table no board is claimed: nothing would keep another process off it.
    bool Attach();
    // Lets go of the table; this attachment's claims go with it, as they go with a process that ends.
    void Detach();
    const std::string& AttachError() const;

    // Looks up (or adds) the board's record: Taken while another live holder (this attachment
    // included) has the board, by its record or by its lock; Free after storing the key, handle and
    // identity, or, with every record used, when the record of a board nobody holds can be had at the
    // claim; TableFull when no record can be had, or when the table cannot be had.
    FillResult Fill(const std::string& strBoard, BYTE byKey, std::uint32_t dwDevice, const char* pszIdentity);
    // Takes the board's lock and marks its record in use by this attachment, making or reusing the
    // record when the board has none. Taken when another live holder (this attachment included) has it,
    // or when the table cannot be had; TableFull when no record can be had; LockFailed when the system
    // refuses the board's lock (ClaimError() says why).
    ClaimResult Claim(const std::string& strBoard, std::uint32_t dwDevice);
    const std::string& ClaimError() const { return m_strClaimError; }
    // Clears this attachment's claim of the board and lets go of its lock; another's claim stays.
    void Release(const std::string& strBoard);
    void SetVersion(const std::string& strBoard, const std::string& strVersion);

    // A copy of the section as it stands (tests).
    bool Snapshot(SharedDeviceSection& out);
    // For messages: the system's name of the table's shared memory, or on Windows of its lock.
    static std::string SystemName();
    // FNV-1a of the bytes: the names of the table, of boards too long for their field, of the boards' locks.
    static std::uint64_t Hash(const void* pData, std::size_t nBytes);
    // The board's lock (platform::shm::NamedLock), the same for every copy of the library; its name in
    // the system, for messages.
    static std::string BoardLockBase(const std::string& strBoard);
    static std::string BoardLockName(const std::string& strBoard);
#ifndef _WIN32
    // The base name of the shared memory segment for this library file.
    static std::string SegmentBase();
#endif

private:
    // Holds the table's cross-process lock while it lives.
    class CLock {
    public:
        explicit CLock(CSharedDeviceTable& table);
        ~CLock();
        CLock(const CLock&) = delete;
        CLock& operator=(const CLock&) = delete;
        bool Held() const { return m_bHeld; }

    private:
#ifdef _WIN32
        void* m_hMutex = nullptr;  // HANDLE, held
#else
        platform::shm::Segment::Lock m_Lock;
#endif
        bool m_bHeld = false;
    };

    // The backend (SharedDeviceTablePosix.cpp, SharedDeviceTableWin32.cpp).
    bool IsAttached() const;
    SharedDeviceSection* Section();
    // Marks the record's claim as this attachment's; its marks go when it detaches or its process ends.
    bool MarkClaim(int nRecord);
    void UnmarkClaim(int nRecord);
    // Whether a live holder other than this attachment has marked the record's claim.
    bool ClaimedElsewhere(int nRecord);

    int CountLocked();
    int FindLocked(const std::string& strBoard);
    bool HeldLocked(int nRecord);
    // A record for the board: a new one while there is room, else one of a board nobody holds; -1.
    int MakeRecordLocked(const std::string& strBoard);
    int ReusableLocked();
    bool BoardHeldElsewhere(const std::string& strBoard);
    void ReleaseBoardLocks();

#ifdef _WIN32
    void* m_hMutex = nullptr;          // HANDLE of the section's lock while attached
    std::uint32_t m_dwAttachment = 0;  // this attachment's number within the process
    std::string m_strError;
#else
    platform::shm::Segment m_Segment;
#endif
    bool m_abMine[SHARED_DEVICE_RECORDS] = {};                     // records this attachment has claimed
    std::map<std::string, platform::shm::NamedLock> m_BoardLocks;  // by board: the boards this attachment holds
    std::string m_strClaimError;
};

CSharedDeviceTable& SharedDeviceTable();
