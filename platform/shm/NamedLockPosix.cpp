// The lock is an open-file-description lock on byte 0 of an empty shared memory object: it goes with
// the descriptor, so it conflicts with every other descriptor (this process's too) and is let go when
// the process ends. The holder removes the name when it lets go; a process that finds it removed
// between its open and its lock starts again on the new object.
#include "platform/shm/NamedLock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/shm/SharedSegment.h"

namespace platform::shm {
namespace {

struct flock WholeLock()
{
    struct flock fl { };
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    return fl;
}

bool Unlinked(int fd)
{
    struct stat st { };
    return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}

}  // namespace

std::string NamedLock::ObjectName(std::string_view base) { return shm::ObjectName(base); }

NamedLock::Result NamedLock::Acquire(std::string_view base)
{
    Release();
    m_strError.clear();
    const std::string name = ObjectName(base);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            m_strError = std::string("it cannot be opened: ") + std::strerror(errno);
            return Result::Failed;
        }
        struct flock fl = WholeLock();
        if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EAGAIN || err == EACCES)
                return Result::Held;
            if (err == EINTR)
                continue;
            m_strError = std::string("it cannot be locked: ") + std::strerror(err);
            return Result::Failed;
        }
        // Its holder let go of it (and of its name) between our open and our lock.
        if (Unlinked(fd)) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_strName = name;
        return Result::Acquired;
    }
    m_strError = "it keeps being removed while it is taken";
    return Result::Failed;
}

void NamedLock::Release()
{
    if (m_fd < 0)
        return;
    // Only a holder removes the name, so while we hold the lock the name is ours to remove.
    ::shm_unlink(m_strName.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_strName.clear();
}

bool NamedLock::IsHeld() const { return m_fd >= 0; }

NamedLock::State NamedLock::Probe(std::string_view base)
{
    const std::string name = ObjectName(base);
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return errno == ENOENT ? State::Free : State::Unknown;
    struct flock fl = WholeLock();
    const State state = ::fcntl(fd, F_OFD_GETLK, &fl) != 0 ? State::Unknown
        : fl.l_type == F_UNLCK                             ? State::Free
                                                           : State::Held;
    ::close(fd);
    return state;
}

}  // namespace platform::shm
