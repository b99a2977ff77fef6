// UTF-8 and the system's wide text, for the Windows parts of the LCD editor.
#pragma once
#include <windows.h>

#include <string>

namespace lcdeditor {

inline std::wstring WideOf(const std::string& text)
{
    // Returning early avoids a zero-length conversion call.
    if (text.empty())
        return {};
    // The first call only measures the output; the second fills a buffer of exactly that size.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

inline std::string Utf8Of(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    // Measures first, then converts into a string of exactly that length, as WideOf does.
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
}

}  // namespace lcdeditor
