// std::filesystem paths of the driver's UTF-8 paths, and back. On Windows a filesystem path is wide and
// its narrow forms are in the system's ANSI code page, so the UTF-8 forms are asked for by name.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline std::filesystem::path FsPath(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace platform
