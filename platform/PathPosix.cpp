#include "platform/Path.h"

#include <sys/stat.h>
#include <unistd.h>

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

bool IsProtectedFromOthers(const std::string& path)
{
    struct stat st { };
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return false;
    const bool bOwner = st.st_uid == ::geteuid() || st.st_uid == 0;
    const bool bStickyFolder = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
    return bOwner && (bStickyFolder || !(st.st_mode & (S_IWGRP | S_IWOTH)));
}

}  // namespace platform
