#include "sim/host/UiJournal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sim {

UiJournal::~UiJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool UiJournal::Open(std::string& error)
{
    if (const char* path = std::getenv("HALVORIN_UI_LOG"); path && *path) {
        m_fd = ::open(path, O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        struct stat st { };
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
            error = std::string("HALVORIN_UI_LOG: cannot open ") + path + ": " + std::strerror(errno);
            return false;
        }
        m_offset = st.st_size;
        return true;
    }
    // The driver opens the journal by name for each line; the name of this process's descriptor reaches
    // the memory file, and nothing is left on disk.
    m_fd = ::memfd_create("hxhost-ui-journal", MFD_CLOEXEC);
    if (m_fd < 0) {
        error = std::string("cannot make the dialog journal: ") + std::strerror(errno);
        return false;
    }
    const std::string name = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(m_fd);
    ::setenv("HALVORIN_UI_LOG", name.c_str(), 1);
    return true;
}

std::vector<std::string> UiJournal::TakeLines()
{
    std::vector<std::string> lines;
    if (m_fd < 0)
        return lines;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::pread(m_fd, buf, sizeof buf, m_offset);
        if (n <= 0)
            break;
        m_offset += n;
        m_partial.append(buf, static_cast<std::size_t>(n));
    }
    for (std::size_t end; (end = m_partial.find('\n')) != std::string::npos;) {
        lines.push_back(m_partial.substr(0, end));
        m_partial.erase(0, end + 1);
    }
    return lines;
}

}  // namespace sim
