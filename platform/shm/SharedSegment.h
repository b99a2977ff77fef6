// Named shared memory between the processes of one user: named file mappings on Windows, POSIX shared
// memory elsewhere.
//
//   ObjectName(base)     the system name of a segment: on Windows "<prefix><base>", the name itself
//                        for the maker's programs to find; elsewhere "/<prefix>halvorin-<uid>-<base>".
//                        The prefix is HALVORIN_SHM_PREFIX (tests give each run its own, so parallel
//                        runs never meet)
//   Segment::Create      opens the segment, making it when no process holds it (zero-filled);
//                        AlreadyExisted() tells which
//   Segment::Open        opens it only while some process holds it
//
// A segment lives while some process holds it open, as a named mapping does: when the last holder
// closes it or dies, the next Create starts from zeros. One smaller than asked for is refused (mapping
// it would read past its end); a larger one is mapped as far as asked. Error() tells why the last
// Create or Open failed.
//
// Windows: mappings in the paging file with the user's default security, in the session's namespace.
// Elsewhere: segments are created 0600, and one owned by another user, or open to others, is refused;
// and the segment has two more services, for the device table that lives in one:
//   Segment::Lock        cross-process exclusive lock for check-and-set updates of the contents
//   MarkSlot(n)          marks slot n (0..1023) as held by this process until UnmarkSlot or until the
//                        process ends, however it ends; SlotMarkedElsewhere(n) asks whether another
//                        process holds the mark. The marks live beside the contents, not in them.
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace platform::shm {

std::string ObjectName(std::string_view base);

#ifdef _WIN32
// The system's text for a Windows error code, with the code.
std::string SystemErrorText(unsigned long code);
#endif

class Segment {
public:
    Segment() = default;
    ~Segment();
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    bool Create(std::string_view base, std::size_t size);
    bool Open(std::string_view base, std::size_t size);
    void Close();

    bool IsOpen() const { return m_pData != nullptr; }
    bool AlreadyExisted() const { return m_bExisted; }
    void* Data() const { return m_pData; }
    std::size_t Size() const { return m_nSize; }
    const std::string& Name() const { return m_strName; }
    const std::string& Error() const { return m_strError; }

#ifndef _WIN32
    bool MarkSlot(int slot);
    void UnmarkSlot(int slot);
    bool SlotMarkedElsewhere(int slot) const;

    class Lock {
    public:
        explicit Lock(Segment& seg);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        bool Held() const { return m_bHeld; }

    private:
        Segment& m_Seg;
        std::unique_lock<std::mutex> m_Local;
        bool m_bHeld = false;
    };
#endif

private:
    bool Attach(std::string_view base, std::size_t size, bool create);

#ifdef _WIN32
    void* m_hMapping = nullptr;  // HANDLE
#else
    int m_fd = -1;
    std::mutex m_LocalMutex;
#endif
    void* m_pData = nullptr;
    std::size_t m_nSize = 0;
    bool m_bExisted = false;
    std::string m_strName;
    std::string m_strError;
};

}  // namespace platform::shm
