#include "platform/CodePage.h"

#include <climits>

#include "platform/WinTypes.h"
#include "platform/runtime/Utf16.h"

namespace platform {

std::string AnsiToUtf8(std::string_view ansi)
{
    if (ansi.empty() || ansi.size() > INT_MAX)
        return {};
    const int len = static_cast<int>(ansi.size());
    const int n = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), len, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), len, wide.data(), n);
    return win::Narrow(wide);
}

std::string Utf8ToAnsi(std::string_view utf8)
{
    const std::wstring wide = win::Widen(utf8);
    if (wide.empty() || wide.size() > INT_MAX)
        return {};
    const int len = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), len, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace platform
