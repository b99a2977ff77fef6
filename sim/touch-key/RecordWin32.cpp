/*
 * Does on Windows what the POSIX record does: the setting's name goes from UTF-8 to UTF-16, its
 * value is read with GetEnvironmentVariableW, and the text goes out in one WriteFile.
 */
#include "sim/touch-key/Record.h"

#include <windows.h>

#include <vector>

namespace touchkey {

void AppendRecord(const char* setting, const std::string& text)
{
    const int nameLength = ::MultiByteToWideChar(CP_UTF8, 0, setting, -1, nullptr, 0);
    std::vector<wchar_t> name(static_cast<std::size_t>(nameLength > 0 ? nameLength : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, setting, -1, name.data(), nameLength);
    // Asked with no buffer, it returns the length including the terminator: 0 when the setting is
    // unset, 1 when it is empty.
    const DWORD size = ::GetEnvironmentVariableW(name.data(), nullptr, 0);
    if (size <= 1)
        return;
    std::vector<wchar_t> path(size, L'\0');
    // On success it returns the length without the terminator, so this must equal size - 1.
    if (::GetEnvironmentVariableW(name.data(), path.data(), size) + 1 != size)
        return;
    // FILE_APPEND_DATA alone: every write goes to the end, whoever else appends meanwhile.
    const HANDLE h = ::CreateFileW(path.data(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(h);
}

}  // namespace touchkey
