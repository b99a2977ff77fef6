/*
 * Answers file questions with stat: whether an entry is a file or folder, whether two paths reach
 * the same device and inode, and whether only its owner can change it.
 */
#include "platform/Path.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Folder.h"

namespace platform {

std::string ToSystemPath(std::string_view path) { return ToNativePath(path); }

bool FileExists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameEntry(const std::string& a, const std::string& b)
{
    struct stat sa { };
    struct stat sb { };
    return ::stat(ToNativePath(a).c_str(), &sa) == 0 && ::stat(ToNativePath(b).c_str(), &sb) == 0 &&
        sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsProtectedFromOthers(const std::string& path)
{
    struct stat st { };
    // lstat does not follow links, so a link is neither a file nor a folder here and counts as
    // unprotected; the owner may be this effective user or root.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return false;
    const bool bOwner = st.st_uid == ::geteuid() || st.st_uid == 0;
    const bool bStickyFolder = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
    return bOwner && (bStickyFolder || !(st.st_mode & (S_IWGRP | S_IWOTH)));
}

}  // namespace platform
