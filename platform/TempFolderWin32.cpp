/*
 * Windows side of the temporary helpers. There is no mkstemp, so FillPattern draws six random
 * characters for each name. CreateUniqueFile and MakePrivateTempFolder then try to create that
 * name, retrying up to kAttempts times but only while the name is taken. Files come from
 * win::CreatePrivateFile and are turned into C runtime descriptors where a caller wants one.
 */
#include "platform/TempFolder.h"

#include <fcntl.h>
#include <io.h>
#include <random>

#include "platform/SystemInfo.h"
#include "platform/TempFolderSystem.h"
#include "platform/WinTypes.h"
#include "platform/runtime/Private.h"
#include "platform/runtime/Utf16.h"

namespace platform {
namespace {

constexpr int kAttempts = 100;

// The pattern's trailing "XXXXXX" filled with random letters and digits, as mkstemp does.
std::string FillPattern(const std::string& pattern)
{
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, seeded once from random_device, so threads share no state.
    thread_local std::mt19937 gen{std::random_device{}()};
    // sizeof kChars counts the terminator, so the 62 usable characters map to 0 through 61.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
    std::string name = pattern;
    // The last six characters are replaced whether or not they are "X"; a name shorter than six is
    // replaced whole.
    for (std::size_t i = name.size() >= 6 ? name.size() - 6 : 0; i < name.size(); ++i)
        name[i] = kChars[pick(gen)];
    return name;
}

// A new private file from the pattern, open; INVALID_HANDLE_VALUE when none could be made.
HANDLE CreateUniqueFile(const std::string& pattern, std::string& path)
{
    for (int i = 0; i < kAttempts; ++i) {
        const std::string name = FillPattern(pattern);
        HANDLE h = win::CreatePrivateFile(win::WidePath(name));
        if (h != INVALID_HANDLE_VALUE) {
            path = name;
            return h;
        }
        // A name collision tries a fresh name; any other error ends the attempts.
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return INVALID_HANDLE_VALUE;
}

std::string WithSeparator(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' || folder.back() == '\\' ? folder : folder + "\\";
}

}  // namespace

std::string MakePrivateTempFolder(const std::string& prefix)
{
    const std::string pattern = GetTempFolder() + TempNamePattern(prefix.empty() ? "hx" : prefix);
    for (int i = 0; i < kAttempts; ++i) {
        const std::string name = FillPattern(pattern);
        if (win::CreatePrivateFolder(win::WidePath(name)))
            return name;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return {};
}

int OpenPrivateTempFile(const std::string& prefix, std::string& path)
{
    std::string name;
    HANDLE h = CreateUniqueFile(GetTempFolder() + TempNamePattern(prefix.empty() ? "hx" : prefix), name);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    // On success the descriptor owns the handle, so closing it closes the handle. On failure the
    // handle is closed and the new file deleted, leaving nothing behind.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_RDWR);
    if (fd < 0) {
        ::CloseHandle(h);
        ::DeleteFileW(win::WidePath(name).c_str());
        return -1;
    }
    path = name;
    return fd;
}

bool MakeTempFileIn(const std::string& folder, const std::string& prefix, std::string& path)
{
    std::string name;
    HANDLE h = CreateUniqueFile(WithSeparator(folder) + (prefix.empty() ? "tmp" : prefix) + ".XXXXXX", name);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(h);
    path = name;
    return true;
}

bool ProcessEnded(std::uint32_t pid)
{
    HANDLE h = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // ERROR_INVALID_PARAMETER means no process has that ID. Any other failure, such as access
    // denied, means one exists, so it counts as alive.
    if (!h)
        return ::GetLastError() == ERROR_INVALID_PARAMETER;  // no such process; a denied one is alive
    // With a zero timeout, a signaled handle means the process has exited even though its ID is
    // still held open.
    const bool bEnded = ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    ::CloseHandle(h);
    return bEnded;
}

OwnEntry OwnEntryKind(const std::string& path)
{
    bool bFolder = false;
    if (!win::IsOwnEntry(win::WidePath(path), &bFolder))
        return OwnEntry::None;
    return bFolder ? OwnEntry::Folder : OwnEntry::File;
}

}  // namespace platform
