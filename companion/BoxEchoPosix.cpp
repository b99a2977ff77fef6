#include "companion/BoxEcho.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct CBoxEcho::State {
    int fd = -1;
    off_t offset = 0;
    std::string partial;
    CEchoLines echo;
    ~State()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

CBoxEcho::CBoxEcho() : m_pState(std::make_unique<State>()) { }

CBoxEcho::~CBoxEcho() = default;

void CBoxEcho::Start()
{
    State& s = *m_pState;
    if (const char* path = std::getenv("HALVORIN_UI_LOG"); path && *path) {
        // The user's journal is kept; only what this run adds is read.
        s.fd = ::open(path, O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        struct stat st { };
        if (s.fd >= 0 && ::fstat(s.fd, &st) == 0)
            s.offset = st.st_size;
        return;
    }
    // Both the program and the driver open the journal by name for each line; a memory file's name
    // leaves nothing on disk.
    s.fd = ::memfd_create("CallMivoDll-ui-journal", MFD_CLOEXEC);
    if (s.fd >= 0)
        ::setenv("HALVORIN_UI_LOG", ("/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(s.fd)).c_str(), 1);
}

void CBoxEcho::Print()
{
    State& s = *m_pState;
    if (s.fd < 0)
        return;
    char buf[4096];
    for (ssize_t n; (n = ::pread(s.fd, buf, sizeof buf, s.offset)) > 0;) {
        s.offset += n;
        s.partial.append(buf, static_cast<std::size_t>(n));
    }
    for (std::size_t end; (end = s.partial.find('\n')) != std::string::npos;) {
        const std::string line = s.echo.Next(s.partial.substr(0, end));
        s.partial.erase(0, end + 1);
        if (!line.empty())
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
}
