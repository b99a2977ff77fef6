#include "platform/TempFolder.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SystemInfo.h"
#include "platform/TextFile.h"

namespace platform {

std::string TempNamePattern(const std::string& stem) { return stem + "." + std::to_string(::getpid()) + ".XXXXXX"; }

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
    pattern += (prefix.empty() ? "tmp" : prefix) + ".XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    path = pattern;
    return true;
}

namespace {

struct ProcessFolder {
    std::once_flag once;
    std::string path;
    pid_t owner = 0;
    ~ProcessFolder()
    {
        // A forked child shares the object but not the folder's ownership.
        if (!path.empty() && owner == ::getpid())
            RemoveTree(path);
    }
};

ProcessFolder g_processFolder;

}  // namespace

const std::string& ProcessTempFolder()
{
    std::call_once(g_processFolder.once, [] {
        g_processFolder.path = MakePrivateTempFolder(kProcessTempPrefix);
        g_processFolder.owner = ::getpid();
    });
    return g_processFolder.path;
}

bool RemoveTree(const std::string& path)
{
    std::error_code ec;
    namespace fs = std::filesystem;
    // Read-only entries must not stop the removal (the owner may remove them on Linux anyway, but a
    // read-only folder blocks removing its entries).
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    ec.clear();
    fs::remove_all(path, ec);
    return !ec;
}

namespace {

// The process ID in "<stem>.<pid>.XXXXXX"; 0 when the name is not of that form.
pid_t TemporaryOwner(const std::string& name, const std::string& stem)
{
    constexpr std::size_t kSuffix = 6;
    if (name.size() <= stem.size() + 1 || name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '.')
        return 0;
    const std::string rest = name.substr(stem.size() + 1);
    const std::size_t dot = rest.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 9 || rest.size() != dot + 1 + kSuffix)
        return 0;
    pid_t pid = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(rest[i])))
            return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    for (std::size_t i = dot + 1; i < rest.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(rest[i])))
            return 0;
    return pid;
}

// A process that exists, even one of another user (which may have taken over the ID), counts as alive.
bool ProcessEnded(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

int RemoveDeadTemporaries(const std::string& folder, const std::string& stem, bool withFolders)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    int removed = 0;
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const pid_t pid = TemporaryOwner(name, stem);
        if (pid <= 0 || !ProcessEnded(pid))
            continue;
        const std::string path = base + name;
        struct stat st { };
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        if (S_ISREG(st.st_mode) ? RemoveFile(path) : withFolders && S_ISDIR(st.st_mode) && RemoveTree(path))
            ++removed;
    }
    return removed;
}

}  // namespace platform
