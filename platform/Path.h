// Paths. The driver's data names paths the Windows way ("lib\\Option\\X.ozd", "C:\\proj\\out\\"), and
// project files made on Windows hold such paths too; everything here accepts '\\' and '/' alike and
// returns native paths with '/'.
//
//   ToNativePath("a\\b//c")      -> "a/b/c"     (backslashes become '/', repeated separators collapse;
//                                              on Windows a leading pair stays: "\\\\srv\\x" -> "//srv/x",
//                                              "\\\\?\\C:\\x" -> "//?/C:/x")
//   JoinPath("dir\\", "x.ozt")   -> "dir/x.ozt" (one separator between the parts; an empty folder gives the name)
//   FolderOf("a/b/c.txt", true)  -> "a/b/"      (with or without the trailing '/'; "" when there is none)
//   FileNameOf / FileTitleOf / ExtensionOf: "c.txt" / "c" / ".txt" (title and extension split at the last dot)
#pragma once
#include <string>
#include <string_view>

namespace platform {

inline bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

std::string ToNativePath(std::string_view path);
std::string JoinPath(std::string_view folder, std::string_view name);
std::string FolderOf(std::string_view path, bool withSlash);
std::string FileNameOf(std::string_view path);
std::string FileTitleOf(std::string_view path);
std::string ExtensionOf(std::string_view path);
// The path with its last separator (either kind) guaranteed at the end, in native form.
std::string WithTrailingSlash(std::string_view folder);
// The path as the system's own programs write it, for files that other programs read: on Windows with
// '\\' ("C:\\drv\\"), elsewhere the native form.
std::string ToSystemPath(std::string_view path);

bool FileExists(const std::string& path);  // a regular file (links followed)
bool IsDirectory(const std::string& path);
// A file or folder that no one but its owner can change, the owner being this user or the system, and
// no link: what may be loaded as code. Elsewhere: no write bit for group or others (a sticky folder may
// have them); on Windows: no right to change it for everyone, the users or any signed-in user.
bool IsProtectedFromOthers(const std::string& path);

}  // namespace platform
