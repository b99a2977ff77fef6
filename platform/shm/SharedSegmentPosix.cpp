#include "platform/shm/SharedSegment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::shm {
namespace {

// Byte 0 of the object is the guard (held exclusively while a process attaches, detaches or updates);
// byte 1 the membership (held shared by every process that has the segment open). Open-file-
// description locks go with the descriptor, so a process that dies lets go of both.
constexpr off_t kGuardByte = 0;
constexpr off_t kMemberByte = 1;
constexpr off_t kFirstSlotByte = 64;
constexpr int kSlots = 1024;

bool RangeLock(int fd, off_t at, short type, bool wait)
{
    struct flock fl { };
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Empty when the object is this user's alone, else why it is not.
std::string NotPrivate(int fd)
{
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return std::string("its owner cannot be read: ") + std::strerror(errno);
    if (st.st_uid != ::geteuid())
        return "it belongs to user " + std::to_string(st.st_uid);
    if ((st.st_mode & 077) != 0) {
        char sz[64];
        std::snprintf(sz, sizeof sz, "other users may open it (mode %04o)", static_cast<unsigned>(st.st_mode & 07777));
        return sz;
    }
    return {};
}

std::string SystemError(const char* pszWhat) { return std::string(pszWhat) + ": " + std::strerror(errno); }

bool Unlinked(int fd)
{
    struct stat st { };
    return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}

}  // namespace

std::string ObjectName(std::string_view base)
{
    std::string name = "/";
    if (const char* prefix = std::getenv("HALVORIN_SHM_PREFIX"))
        name += prefix;
    name += "halvorin-" + std::to_string(::geteuid()) + "-";
    for (char c : base)
        name += (c == '/' || c == '\0') ? '_' : c;
    return name;
}

Segment::~Segment() { Close(); }

bool Segment::Create(std::string_view base, std::size_t size) { return Attach(base, size, true); }
bool Segment::Open(std::string_view base, std::size_t size) { return Attach(base, size, false); }

bool Segment::Attach(std::string_view base, std::size_t size, bool create)
{
    Close();
    m_strError.clear();
    if (size == 0) {
        m_strError = "it has no size";
        return false;
    }
    const std::string name = ObjectName(base);
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
        if (fd < 0) {
            m_strError = SystemError("it cannot be opened");
            return false;
        }
        m_strError = NotPrivate(fd);
        if (m_strError.empty() && !RangeLock(fd, kGuardByte, F_WRLCK, true))
            m_strError = SystemError("it cannot be locked");
        if (!m_strError.empty()) {
            ::close(fd);
            return false;
        }
        // The last holder may have removed the name between our open and our guard: start over.
        if (Unlinked(fd)) {
            ::close(fd);
            continue;
        }
        const bool alone = RangeLock(fd, kMemberByte, F_WRLCK, false);
        if (alone && !create) {
            m_strError = "no process holds it";
            ::close(fd);
            return false;
        }
        struct stat st { };
        bool ok = ::fstat(fd, &st) == 0;
        if (ok && alone) {
            // Nobody holds it: whatever a dead holder left goes.
            ok = ::ftruncate(fd, 0) == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
        } else if (ok && static_cast<std::size_t>(st.st_size) < size) {
            // made by a build with a smaller layout; mapping it would read past its end
            m_strError = "it is smaller than expected (" + std::to_string(st.st_size) + " of " + std::to_string(size) +
                " bytes)";
            ::close(fd);
            return false;
        }
        if (!ok)
            m_strError = SystemError("it cannot be sized");
        void* p = ok ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        if (ok && p == MAP_FAILED)
            m_strError = SystemError("it cannot be mapped");
        if (p != MAP_FAILED && !RangeLock(fd, kMemberByte, F_RDLCK, false))
            m_strError = SystemError("it cannot be locked");
        if (!m_strError.empty()) {
            if (p != MAP_FAILED)
                ::munmap(p, size);
            ::close(fd);
            return false;
        }
        RangeLock(fd, kGuardByte, F_UNLCK, false);
        m_fd = fd;
        m_pData = p;
        m_nSize = size;
        m_bExisted = !alone;
        m_strName = name;
        return true;
    }
    m_strError = "it keeps being removed while it is opened";
    return false;
}

void Segment::Close()
{
    if (m_fd < 0)
        return;
    std::lock_guard<std::mutex> local(m_LocalMutex);
    RangeLock(m_fd, kGuardByte, F_WRLCK, true);
    ::munmap(m_pData, m_nSize);
    // Last holder: the name goes, so the next Create starts from zeros.
    if (RangeLock(m_fd, kMemberByte, F_WRLCK, false) && !Unlinked(m_fd))
        ::shm_unlink(m_strName.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_pData = nullptr;
    m_nSize = 0;
    m_bExisted = false;
    m_strName.clear();
}

bool Segment::MarkSlot(int slot)
{
    return m_fd >= 0 && slot >= 0 && slot < kSlots && RangeLock(m_fd, kFirstSlotByte + slot, F_WRLCK, false);
}

void Segment::UnmarkSlot(int slot)
{
    if (m_fd >= 0 && slot >= 0 && slot < kSlots)
        RangeLock(m_fd, kFirstSlotByte + slot, F_UNLCK, false);
}

bool Segment::SlotMarkedElsewhere(int slot) const
{
    if (m_fd < 0 || slot < 0 || slot >= kSlots)
        return false;
    struct flock fl { };
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kFirstSlotByte + slot;
    fl.l_len = 1;
    // Our own mark never conflicts with us, so a conflict is another process's.
    return ::fcntl(m_fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

Segment::Lock::Lock(Segment& seg) : m_Seg(seg), m_Local(seg.m_LocalMutex)
{
    m_bHeld = m_Seg.m_fd >= 0 && RangeLock(m_Seg.m_fd, kGuardByte, F_WRLCK, true);
}

Segment::Lock::~Lock()
{
    if (m_bHeld)
        RangeLock(m_Seg.m_fd, kGuardByte, F_UNLCK, false);
}

}  // namespace platform::shm
