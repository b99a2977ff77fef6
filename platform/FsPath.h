// std::filesystem paths of the driver's UTF-8 paths, and back. On Windows a filesystem path is wide and
// its narrow forms are in the system's ANSI code page, so the path is made from its wide form (with the
// system's separator, see win::WidePath) and the UTF-8 form is asked for by name.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#ifdef _WIN32
#include "platform/runtime/Utf16.h"
#endif

namespace platform {

inline std::filesystem::path FsPath(std::string_view utf8)
{
#ifdef _WIN32
    return std::filesystem::path(win::WidePath(utf8));
#else
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#endif
}

inline std::string Utf8Path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace platform
