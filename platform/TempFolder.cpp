/*
 * Temporaries are named after the process that made them, so later runs can tell leftovers of
 * ended processes from files still in use. ProcessTempFolder makes one private folder on first
 * call, and the static ProcessFolder removes it during static destruction. RemoveTree makes
 * folders writable before deleting them. RemoveDeadTemporaries scans a folder and parses each name
 * with TemporaryOwner. It removes only this user's files, and with withFolders its folders, whose
 * process has ended.
 */
#include "platform/TempFolder.h"

#include <cctype>
#include <cstdint>
#include <mutex>

#include "platform/FsPath.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "platform/TempFolderSystem.h"
#include "platform/TextFile.h"

namespace platform {

std::string TempNamePattern(const std::string& stem)
{
    // For example, stem "hx" in process 4321 gives "hx.4321.XXXXXX".
    return stem + "." + std::to_string(CurrentProcessId()) + ".XXXXXX";
}

namespace {

struct ProcessFolder {
    std::once_flag once;
    std::string path;
    // The process that made `path`; it stays 0 until ProcessTempFolder runs.
    std::uint32_t owner = 0;
    ~ProcessFolder()
    {
        // A forked child shares the object but not the folder's ownership.
        if (!path.empty() && owner == CurrentProcessId())
            RemoveTree(path);
    }
};

ProcessFolder g_processFolder;

}  // namespace

const std::string& ProcessTempFolder()
{
    std::call_once(g_processFolder.once, [] {
        // This runs once per process even when it fails: path then stays empty, and later calls
        // return "" without retrying.
        g_processFolder.path = MakePrivateTempFolder(kProcessTempPrefix);
        g_processFolder.owner = CurrentProcessId();
    });
    return g_processFolder.path;
}

bool RemoveTree(const std::string& path)
{
    std::error_code ec;
    namespace fs = std::filesystem;
    // Read-only entries must not stop the removal (the owner may remove them on Linux anyway, but a
    // read-only folder blocks removing its entries).
    const fs::path root = FsPath(path);
    // symlink_status keeps a link to a folder from counting as a folder, so nothing behind a link
    // is made writable.
    if (fs::is_directory(fs::symlink_status(root, ec))) {
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // Folders get owner rwx so their entries can be unlinked. Errors here go unreported,
            // because the next increment resets ec and it is cleared again before remove_all.
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // Only remove_all's outcome decides the result.
    ec.clear();
    fs::remove_all(root, ec);
    return !ec;
}

namespace {

// The process ID in "<stem>.<pid>.XXXXXX"; 0 when the name is not of that form.
std::uint32_t TemporaryOwner(const std::string& name, const std::string& stem)
{
    constexpr std::size_t kSuffix = 6;
    // Take stem "hx" and name "hx.4321.aB3xYz": rest is "4321.aB3xYz", dot is 4, and the length is
    // 4+1+6 = 11, so the owner is 4321. "hx.4321.tmp" fails the length check. At most nine digits
    // are accepted.
    if (name.size() <= stem.size() + 1 || name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '.')
        return 0;
    const std::string rest = name.substr(stem.size() + 1);
    const std::size_t dot = rest.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 9 || rest.size() != dot + 1 + kSuffix)
        return 0;
    std::uint64_t pid = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(rest[i])))
            return 0;
        pid = pid * 10 + static_cast<std::uint64_t>(rest[i] - '0');
    }
    for (std::size_t i = dot + 1; i < rest.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(rest[i])))
            return 0;
    return pid <= UINT32_MAX ? static_cast<std::uint32_t>(pid) : 0;
}

}  // namespace

int RemoveDeadTemporaries(const std::string& folder, const std::string& stem, bool withFolders)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    int removed = 0;
    // An empty folder is scanned as "." and its names stay relative; otherwise a separator is
    // added only when missing.
    const std::string base = folder.empty() || IsPathSeparator(folder.back()) ? folder : folder + "/";
    for (fs::directory_iterator it(FsPath(folder.empty() ? "." : folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = Utf8Path(it->path().filename());
        const std::uint32_t pid = TemporaryOwner(name, stem);
        // Names of other forms stay, and so do this process's own and those of processes still
        // running.
        if (pid == 0 || pid == CurrentProcessId() || !ProcessEnded(pid))
            continue;
        const std::string path = base + name;
        const OwnEntry kind = OwnEntryKind(path);
        // A file is removed whatever withFolders says, a folder only with withFolders. Links and
        // entries of other users (kind None) are never removed.
        if (kind == OwnEntry::File ? RemoveFile(path) : withFolders && kind == OwnEntry::Folder && RemoveTree(path))
            ++removed;
    }
    return removed;
}

}  // namespace platform
