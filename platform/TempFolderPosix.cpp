/*
 * POSIX side of the temporary helpers. mkdtemp and mkostemp fill the pattern's XXXXXX in place and
 * create the entry in one step with owner-only permissions. kill(pid, 0) probes whether a process
 * exists, and lstat judges ownership without following links.
 */
#include "platform/TempFolder.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SystemInfo.h"
#include "platform/TempFolderSystem.h"

namespace platform {

std::string MakePrivateTempFolder(const std::string& prefix)
{
    std::string pattern = GetTempFolder() + TempNamePattern(prefix.empty() ? "hx" : prefix);
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

int OpenPrivateTempFile(const std::string& prefix, std::string& path)
{
    std::string pattern = GetTempFolder() + TempNamePattern(prefix.empty() ? "hx" : prefix);
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        path = pattern;
    return fd;
}

bool MakeTempFileIn(const std::string& folder, const std::string& prefix, std::string& path)
{
    std::string pattern = folder;
    if (pattern.empty() || pattern.back() != '/')
        pattern += '/';
    // These names carry no process ID, so RemoveDeadTemporaries never matches them.
    pattern += (prefix.empty() ? "tmp" : prefix) + ".XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    path = pattern;
    return true;
}

// Signal 0 only checks for the process; EPERM means it exists under another user, so it counts as
// alive.
bool ProcessEnded(std::uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

OwnEntry OwnEntryKind(const std::string& path)
{
    struct stat st { };
    // lstat reports a link itself, so a link falls through to None.
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid())
        return OwnEntry::None;
    return S_ISREG(st.st_mode) ? OwnEntry::File : S_ISDIR(st.st_mode) ? OwnEntry::Folder : OwnEntry::None;
}

}  // namespace platform
