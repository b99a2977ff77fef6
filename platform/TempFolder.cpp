#include "platform/TempFolder.h"

#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include "platform/SystemInfo.h"

namespace platform {

std::string MakePrivateTempFolder(const std::string& prefix)
{
    std::string pattern = GetTempFolder() + (prefix.empty() ? "hx" : prefix) + ".XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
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
        g_processFolder.path = MakePrivateTempFolder("halvorin");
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

}  // namespace platform
