/*
 * Converts between UTF-8 and Windows code pages through UTF-16, and writes to a standard stream
 * either as wide console text or as code-page bytes.
 */
#include "platform/CodePage.h"

#include <climits>
#include <io.h>

#include "platform/WinTypes.h"
#include "platform/runtime/Utf16.h"

namespace platform {

std::string AnsiToUtf8(std::string_view ansi)
{
    // The API takes int lengths, so empty or oversized input gives an empty string; passing an
    // explicit length means no terminator is counted.
    if (ansi.empty() || ansi.size() > INT_MAX)
        return {};
    const int len = static_cast<int>(ansi.size());
    // The first call only sizes the output; the second fills it.
    const int n = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), len, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), len, wide.data(), n);
    return win::Narrow(wide);
}

namespace {

// Shared by the ANSI conversion and by console output, which passes the console's code page.
std::string Utf8ToCodePage(std::string_view utf8, UINT nCodePage)
{
    const std::wstring wide = win::Widen(utf8);
    if (wide.empty() || wide.size() > INT_MAX)
        return {};
    const int len = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(nCodePage, 0, wide.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(nCodePage, 0, wide.data(), len, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

std::string Utf8ToAnsi(std::string_view utf8) { return Utf8ToCodePage(utf8, CP_ACP); }

void WriteConsoleText(std::FILE* stream, std::string_view utf8)
{
    // Flushes the FILE buffer first, so text already buffered reaches the handle before a direct
    // console write.
    std::fflush(stream);
    const HANDLE hOut = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    // A character device that refuses GetConsoleMode, such as NUL, is handled like a file.
    if (hOut != INVALID_HANDLE_VALUE && ::GetFileType(hOut) == FILE_TYPE_CHAR && ::GetConsoleMode(hOut, &mode)) {
        const std::wstring wide = win::Widen(utf8);
        DWORD written = 0;
        ::WriteConsoleW(hOut, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const UINT nConsole = ::GetConsoleOutputCP();
    // GetConsoleOutputCP returns 0 when the process has no console, hence the OEM fallback.
    const std::string text = Utf8ToCodePage(utf8, nConsole ? nConsole : ::GetOEMCP());
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace platform
