/*
 * Converts between UTF-8 and UTF-16 with the system's two-pass calls: the first sizes the output
 * and the second fills it.
 */
#include "platform/runtime/Utf16.h"

#include <climits>

#include "platform/WinTypes.h"

namespace platform::win {

std::wstring Widen(std::string_view utf8)
{
    // Empty input, input longer than the system's int length, and any failed conversion all give
    // an empty string.
    if (utf8.empty() || utf8.size() > INT_MAX)
        return {};
    // The length is passed explicitly, so n counts no terminating null, and the result carries
    // none.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view utf16)
{
    if (utf16.empty() || utf16.size() > INT_MAX)
        return {};
    const int len = static_cast<int>(utf16.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), len, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring WidePath(std::string_view utf8)
{
    std::wstring out = Widen(utf8);
    // Only forward slashes are turned; for example, "C:/a/b" becomes "C:\a\b", and backslashes
    // already there stay.
    for (wchar_t& c : out)
        if (c == L'/')
            c = L'\\';
    return out;
}

}  // namespace platform::win
