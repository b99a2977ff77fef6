/*
 * Implements the cross-process window wire over Unix stream sockets in a per-user folder. Each
 * delivery opens a fresh connection and writes one WireMessage. For a send, it then uses poll to
 * wait for an 8-byte answer before a deadline taken before the connect. Entries are short text
 * files parsed with strtok_r; ListEntries scans the folder for names of exactly eight lower-case
 * hex digits plus ".win". Probe connects without blocking and deletes a window's files when
 * nothing listens.
 */
#include "platform/window/WindowWire.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::win::wire {

namespace {

// The first line of an entry file must equal this exactly, or the entry is rejected.
constexpr char kEntryHeader[] = "HXWIN";
// Bytes past this limit are never read, so a longer title is cut or lost.
constexpr std::size_t kMaxEntryBytes = 1024;

// A socket connected to window n's listener; -1 when it refuses or is gone (errno tells).
int Connect(const std::string& folder, std::uint32_t nNumber, bool bNonBlocking)
{
    const std::string path = SocketPath(folder, nNumber);
    sockaddr_un addr{};
    // sun_path must hold the path plus its terminating NUL. A longer path fails with ENAMETOOLONG
    // instead of being truncated.
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // Only Probe asks for non-blocking, so that a full listen queue gives EAGAIN at once instead
    // of waiting.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (bNonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0)
        return -1;
    int rc;
    do
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is saved because close may change it, and callers read errno to tell why the
        // connect failed.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

void SetTimeout(int fd, int option, int nTimeoutMs)
{
    // With a negative time-out no option is set, so the socket keeps blocking without limit.
    if (nTimeoutMs < 0)
        return;
    timeval tv{};
    tv.tv_sec = nTimeoutMs / 1000;
    // For example, 1500 ms becomes 1 s and 500000 µs.
    tv.tv_usec = (nTimeoutMs % 1000) * 1000;
    if (tv.tv_sec == 0 && tv.tv_usec == 0)
        tv.tv_usec = 1;
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

bool ParseNumber(const char* name, std::uint32_t& nNumber)
{
    // Exactly 12 characters are required: eight hex digits and ".win". Upper-case digits are
    // rejected, matching the lower-case output of "%08x".
    if (std::strlen(name) != 12 || std::strcmp(name + 8, ".win") != 0)
        return false;
    unsigned long value = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = name[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    nNumber = static_cast<std::uint32_t>(value);
    // Number 0 is refused, as ReadEntry, Probe and Deliver also refuse it.
    return nNumber != 0;
}

}  // namespace

std::string RegistryFolder()
{
    std::string folder;
    if (const char* dir = std::getenv("HALVORIN_WINDOWS_DIR"); dir && *dir)
        folder = dir;
    else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        folder = std::string(runtime) + "/halvorin-windows";
    else
        folder = "/tmp/halvorin-windows-" + std::to_string(::geteuid());
    // mkdir makes only the last path component, so the parent must already exist. EEXIST is
    // accepted here; the existing path is checked next.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st { };
    // lstat does not follow a symbolic link, so a link at this path fails the S_ISDIR test. Any
    // permission bit for group or others also rejects the folder.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return folder;
}

std::string SocketPath(const std::string& folder, std::uint32_t nNumber)
{
    char name[16];
    // The 16 bytes hold the slash, eight digits and the NUL.
    std::snprintf(name, sizeof name, "/%08x", nNumber);
    return folder + name;
}

std::string EntryPath(const std::string& folder, std::uint32_t nNumber) { return SocketPath(folder, nNumber) + ".win"; }

bool ReadEntry(const std::string& folder, std::uint32_t nNumber, Entry& entry)
{
    if (folder.empty() || nNumber == 0)
        return false;
    // O_NOFOLLOW refuses a symbolic link as the entry file itself.
    const int fd = ::open(EntryPath(folder, nNumber).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    char buf[kMaxEntryBytes + 1];
    std::size_t n = 0;
    // Reads until end of file or a full buffer. A read error other than EINTR stops the loop, and
    // what was read so far is parsed.
    for (ssize_t got; n < kMaxEntryBytes && (got = ::read(fd, buf + n, kMaxEntryBytes - n)) != 0;) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        n += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // buf is one byte longer than the limit, so the terminator fits even when the buffer is full.
    buf[n] = '\0';
    // "HXWIN\n<pid>\n<made ns>\n<title>\n"
    char* save = nullptr;
    // strtok_r skips empty lines. A missing or empty title line therefore leaves title null, and
    // the title becomes "".
    const char* header = ::strtok_r(buf, "\n", &save);
    const char* pid = ::strtok_r(nullptr, "\n", &save);
    const char* made = ::strtok_r(nullptr, "\n", &save);
    const char* title = ::strtok_r(nullptr, "\n", &save);
    if (!header || std::strcmp(header, kEntryHeader) != 0 || !pid || !made)
        return false;
    entry.nNumber = nNumber;
    // Non-numeric text parses as 0, without an error.
    entry.nPid = std::strtol(pid, nullptr, 10);
    entry.llMadeNs = std::strtoll(made, nullptr, 10);
    entry.strTitle = title ? title : "";
    return true;
}

std::vector<Entry> ListEntries(const std::string& folder)
{
    std::vector<Entry> entries;
    if (folder.empty())
        return entries;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return entries;
    // readdir returns names in no set order; FindWindow sorts what it gets.
    while (const dirent* d = ::readdir(dir)) {
        std::uint32_t nNumber = 0;
        Entry entry;
        if (ParseNumber(d->d_name, nNumber) && ReadEntry(folder, nNumber, entry))
            entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

Liveness Probe(const std::string& folder, std::uint32_t nNumber)
{
    if (folder.empty() || nNumber == 0)
        return Liveness::Dead;
    const int fd = Connect(folder, nNumber, true);
    if (fd >= 0) {
        ::close(fd);
        return Liveness::Alive;
    }
    if (errno == EAGAIN)
        return Liveness::Alive;  // its queue is full: busy, not gone
    if (errno == ECONNREFUSED || errno == ENOENT) {
        // Nobody listens any more: the process ended without taking its entry along.
        ::unlink(EntryPath(folder, nNumber).c_str());
        ::unlink(SocketPath(folder, nNumber).c_str());
        return Liveness::Dead;
    }
    // Any other error, such as a permission failure, gives Unknown, which RemoteAlive treats as
    // alive.
    return Liveness::Unknown;
}

bool Deliver(const std::string& folder, std::uint32_t nNumber, const WireMessage& message, bool bWait, int nTimeoutMs,
             LRESULT* pResult)
{
    if (folder.empty() || nNumber == 0)
        return false;
    // The deadline starts before the connect, so the time spent connecting and writing counts
    // against the wait for the answer. With a negative time-out the deadline is never used.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs < 0 ? 0 : nTimeoutMs);
    // A blocking connect: the time-out set below bounds each write, not this connect.
    const int fd = Connect(folder, nNumber, false);
    if (fd < 0)
        return false;
    SetTimeout(fd, SO_SNDTIMEO, nTimeoutMs);
    bool bOk = WriteAll(fd, &message, sizeof message);
    if (bOk && bWait) {
        pollfd p{fd, POLLIN, 0};
        for (;;) {
            int nWait = -1;
            if (nTimeoutMs >= 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                // The time left is floored at 0, so poll returns at once once the deadline has
                // passed.
                nWait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
            }
            const int rc = ::poll(&p, 1, nWait);
            if (rc < 0 && errno == EINTR)
                continue;
            // rc 0 means the time ran out. A hang-up also makes rc positive, and ReadAll then
            // fails on the early end.
            bOk = rc > 0;
            break;
        }
        std::int64_t answer = 0;
        // The answer is one signed 64-bit value.
        bOk = bOk && ReadAll(fd, &answer, sizeof answer);
        if (bOk && pResult)
            *pResult = static_cast<LRESULT>(answer);
    }
    ::close(fd);
    return bOk;
}

bool ReadAll(int fd, void* buf, std::size_t n)
{
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // A result of 0 means the other side closed the connection before n bytes had passed.
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const void* buf, std::size_t n)
{
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        // No SIGPIPE when the other side has gone: the caller sees the failure instead.
        const ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace platform::win::wire
