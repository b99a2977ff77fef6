// Folders by the driver's UTF-8 paths ('\\' or '/'), on Windows through the system's wide calls.
//
//   CreateFolder(p)              makes one folder; false when it was not made (its parent missing, or
//                                something already there)
//   CreateFolders(p)             makes the folder with its missing parents; true when it is there
//   SameEntry(a, b)              both name the same file or folder (links followed); false when either
//                                is missing
//   CopyPermissions(from, to)    `to` takes the permission bits of `from` (nothing to do on Windows)
//   RemoveFolderTree(d, self)    removes everything inside `d` (a link is removed, never followed) and,
//                                when `self`, `d` itself; false when anything it should remove is left
//   AbsolutePath(p)              the absolute path with links and "." and ".." resolved as far as the
//                                path exists; `p` itself when it cannot be made absolute
#pragma once
#include <string>

namespace platform {

bool CreateFolder(const std::string& path);
bool CreateFolders(const std::string& path);
bool SameEntry(const std::string& a, const std::string& b);
void CopyPermissions(const std::string& from, const std::string& to);
bool RemoveFolderTree(const std::string& folder, bool removeSelf);
std::string AbsolutePath(const std::string& path);

}  // namespace platform
