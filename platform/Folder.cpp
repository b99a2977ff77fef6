/*
 * Folder operations on the driver's UTF-8 paths through std::filesystem, converting each path to
 * native form first and reporting failure through results instead of exceptions.
 */
#include "platform/Folder.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/FsPath.h"
#include "platform/Path.h"
#include "platform/TextFile.h"

namespace platform {

namespace fs = std::filesystem;

bool CreateFolder(const std::string& path)
{
    std::error_code ec;
    // Also false when the folder already exists, since create_directory reports whether it made
    // one.
    return fs::create_directory(FsPath(ToNativePath(path)), ec);
}

bool CreateFolders(const std::string& path)
{
    std::error_code ec;
    const fs::path folder = FsPath(ToNativePath(path));
    // The error is ignored; the result is whether a folder is there afterwards, so one that
    // already existed counts as success.
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

void CopyPermissions(const std::string& from, const std::string& to)
{
    std::error_code ec;
    const fs::perms perms = fs::status(FsPath(ToNativePath(from)), ec).permissions();
    // Nothing is applied when the source's status cannot be read.
    if (!ec)
        fs::permissions(FsPath(ToNativePath(to)), perms, ec);
}

bool RemoveFolderTree(const std::string& folder, bool removeSelf)
{
    const std::string path = ToNativePath(folder);
    const fs::path fsPath = FsPath(path);
    bool bAllGone = true;
    // A link is never followed: a link to a folder is removed like a file.
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(fsPath, ec))) {
        // Entries are listed first and removed afterwards, so removing them does not disturb the
        // iteration.
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(fsPath, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
        // A listing error marks the result failed, but the entries already listed are still
        // removed.
        if (ec)
            bAllGone = false;
        for (const fs::path& entry : entries) {
            std::error_code sec;
            bool bGone;
            if (fs::is_directory(fs::symlink_status(entry, sec))) {
                // Owner rights are added so that a read-only subfolder can be listed and emptied.
                fs::permissions(entry, fs::perms::owner_all, fs::perm_options::add, sec);
                bGone = RemoveFolderTree(Utf8Path(entry), true);
            } else {
                // A failure with errno ENOENT counts as removed, since the entry is gone either
                // way.
                bGone = RemoveFile(Utf8Path(entry)) || errno == ENOENT;
            }
            bAllGone = bAllGone && bGone;
        }
    }
    if (!removeSelf)
        return bAllGone;
    // The folder removal is tried even when some content was left, and it runs before the content
    // result is read.
    return RemoveFolder(path) && bAllGone;
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(FsPath(path), ec);
    if (ec)
        return path;
    // weakly_canonical resolves the part of the path that exists; if it fails, lexically_normal
    // still drops "." and ".." without reading links.
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    return Utf8Path(ec ? absolute.lexically_normal() : canonical);
}

}  // namespace platform
