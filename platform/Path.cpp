/*
 * Rewrites paths given with either separator in the '/' form, then joins them and splits off the
 * folder, file name, title and extension; every result that keeps a folder part goes through
 * ToNativePath.
 */
#include "platform/Path.h"

namespace platform {

std::string ToNativePath(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
#ifdef _WIN32
    // A network path (\\srv\share\...) and the system's own forms (\\?\C:\..., \\.\...) begin with two
    // separators, which mean something there.
    if (path.size() > 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]) && !IsPathSeparator(path[2])) {
        out = "//";
        path.remove_prefix(2);
    }
#endif
    for (char c : path) {
        if (IsPathSeparator(c)) {
            // Collapsing checks the output, so "a\b//c" gives "a/b/c", and on Windows the leading
            // "//" kept above is not extended.
            if (!out.empty() && out.back() == '/')
                continue;
            out += '/';
        } else {
            out += c;
        }
    }
    return out;
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    // Leading separators of the name are dropped, so JoinPath("dir\", "\x") gives "dir/x" rather
    // than "dir//x".
    while (!name.empty() && IsPathSeparator(name.front()))
        name.remove_prefix(1);
    if (folder.empty())
        return ToNativePath(name);
    std::string out = ToNativePath(folder);
    // out cannot be empty here, since a non-empty folder keeps at least one character through
    // ToNativePath.
    if (out.back() != '/')
        out += '/';
    out += ToNativePath(name);
    return out;
}

static std::size_t LastSeparator(std::string_view path)
{
    std::size_t at = path.find_last_of("/\\");
    return at;
}

std::string FolderOf(std::string_view path, bool withSlash)
{
    std::size_t at = LastSeparator(path);
    if (at == std::string_view::npos)
        return {};
    // The prefix keeps its separator, so "/x" gives "/"; the size check keeps that root slash even
    // when withSlash is false.
    std::string folder = ToNativePath(path.substr(0, at + 1));
    if (!withSlash && folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string FileNameOf(std::string_view path)
{
    std::size_t at = LastSeparator(path);
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string FileTitleOf(std::string_view path)
{
    std::string name = FileNameOf(path);
    // Only the file name is searched, so a dot in a folder name is never used; "a.b.c" has title
    // "a.b" and extension ".c".
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

std::string ExtensionOf(std::string_view path)
{
    std::string name = FileNameOf(path);
    std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string WithTrailingSlash(std::string_view folder)
{
    std::string out = ToNativePath(folder);
    if (out.empty() || out.back() != '/')
        out += '/';
    return out;
}

}  // namespace platform
