// Named shared memory between the processes of one user, in place of named file mappings and of a
// library's shared data section.
//
//   ObjectName(base)     the system name of a segment: "/<prefix>halvorin-<uid>-<base>"; the prefix is
//                        HALVORIN_SHM_PREFIX (tests give each run its own, so parallel runs never meet)
//   Segment::Create      opens the segment, making it when no process holds it (zero-filled);
//                        AlreadyExisted() tells which
//   Segment::Open        opens it only while some process holds it
//   Segment::Lock        cross-process exclusive lock for check-and-set updates of the contents
//   MarkSlot(n)          marks slot n (0..1023) as held by this process until UnmarkSlot or until the
//                        process ends, however it ends; SlotMarkedElsewhere(n) asks whether another
//                        process holds the mark. The marks live beside the contents, not in them.
//
// A segment lives while some process holds it open, as a named mapping does: when the last holder
// closes it or dies, the next Create starts from zeros. Segments are created 0600 and one owned by
// another user, or open to others, is refused; Error() tells why the last Create or Open failed.
#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace platform::shm {

std::string ObjectName(std::string_view base);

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

private:
    bool Attach(std::string_view base, std::size_t size, bool create);

    int m_fd = -1;
    void* m_pData = nullptr;
    std::size_t m_nSize = 0;
    bool m_bExisted = false;
    std::string m_strName;
    std::string m_strError;
    std::mutex m_LocalMutex;
};

}  // namespace platform::shm
