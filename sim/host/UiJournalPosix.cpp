/*
 * The POSIX journal file is one descriptor. It is either on the user's HALVORIN_UI_LOG file, read
 * from its size at open, or on an anonymous memory file. For the memory file, hxhost puts its
 * /proc path into HALVORIN_UI_LOG for the driver. ReadJournalAt uses pread at the offset UiJournal
 * keeps, so the descriptor's own file position is never used.
 */
#include "sim/host/UiJournal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sim {

struct UiJournal::File {
    int fd = -1;
    ~File()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

UiJournal::UiJournal() : m_pFile(std::make_unique<File>()) { }

UiJournal::~UiJournal() = default;

bool UiJournal::Open(std::string& error)
{
    int& fd = m_pFile->fd;
    if (const char* path = std::getenv("HALVORIN_UI_LOG"); path && *path) {
        // O_CREAT makes a missing file, so there is something to read before the driver writes;
        // mode 0600 applies only then. O_CLOEXEC keeps the descriptor out of programs started by
        // exec.
        fd = ::open(path, O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        struct stat st { };
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            error = std::string("HALVORIN_UI_LOG: cannot open ") + path + ": " + std::strerror(errno);
            return false;
        }
        // Starting at the current size skips what earlier runs left in a kept journal.
        m_offset = st.st_size;
        return true;
    }
    // The driver opens the journal by name for each line; the name of this process's descriptor reaches
    // the memory file, and nothing is left on disk.
    fd = ::memfd_create("hxhost-ui-journal", MFD_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot make the dialog journal: ") + std::strerror(errno);
        return false;
    }
    // For pid 1234 and descriptor 3 this is "/proc/1234/fd/3"; opening that path opens the memory
    // file again.
    const std::string name = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    ::setenv("HALVORIN_UI_LOG", name.c_str(), 1);
    return true;
}

std::size_t ReadJournalAt(UiJournal::File* pFile, long long offset, char* buf, std::size_t size)
{
    if (!pFile || pFile->fd < 0)
        return 0;
    // pread leaves the file position alone. An error and the end of the file both give 0, which
    // ends TakeLines' read loop.
    const ssize_t n = ::pread(pFile->fd, buf, size, offset);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace sim
