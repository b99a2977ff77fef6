/*
 * Windows versions of the host's platform helpers: the interface takes and gives UTF-8
 * std::string, and every system call gets UTF-16, converted by WideOf and Utf8Of. File calls go
 * through SystemForm, which turns a path into a full "\\?\" path so its length is not capped.
 * AbsolutePath instead returns the plain full path, for display and joining. IDE text is in the
 * ANSI code page (CP_ACP). The driver is loaded with LoadLibraryExW, and when loading fails the
 * error text comes from the system's message table.
 */
#include "sim/host/HostPlatform.h"

#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace sim {

std::wstring WideOf(const std::string& text)
{
    // The function returns early on empty input because the conversion call fails on a zero
    // length. Otherwise the first call, with a null buffer, only measures and the second fills;
    // the length is passed explicitly, so no terminator is counted.
    if (text.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Utf8Of(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
}

std::vector<std::string> ProgramArguments(int, char**)
{
    std::vector<std::string> args;
    int n = 0;
    // The arguments are split from the wide command line, and argc and argv are ignored, since
    // they only hold the ANSI code page's forms.
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (!wide)
        return args;
    // Counting starts at 1 to skip the program's own name. The array comes from LocalAlloc and is
    // freed with LocalFree.
    for (int i = 1; i < n; ++i)
        args.push_back(Utf8Of(wide[i]));
    ::LocalFree(wide);
    return args;
}

std::string DefaultDriverPath()
{
    constexpr std::size_t kLongestPath = 32768;
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return kDriverFileName;
        // A truncated name makes the call return the buffer's full size, so only n below the size
        // means the name fit. Otherwise the buffer doubles, 260 then 520 and so on, until
        // kLongestPath.
        if (n < buf.size())
            break;
        if (buf.size() >= kLongestPath)
            return kDriverFileName;
        buf.resize(buf.size() * 2);
    }
    const fs::path self(buf.data());
    return TextOf(self.parent_path().parent_path() / L"driver" / PathOf(kDriverFileName));
}

fs::path PathOf(const std::string& text) { return fs::path(WideOf(text)); }

std::string TextOf(const fs::path& path) { return Utf8Of(path.wstring()); }

namespace {

constexpr wchar_t kVerbatim[] = L"\\\\?\\";

// The system's full path of `wide` (GetFullPathName keeps a network or "\\?\" path one).
std::wstring FullPathOf(const std::wstring& wide)
{
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        // When the buffer is too small, n is the size needed including the terminator. On success
        // n excludes the terminator, so only then is it below the size. A failure returns the
        // input unchanged.
        const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0)
            return wide;
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);
    }
}

// The form of a path that the file calls take at any length.
std::wstring SystemForm(const std::string& path)
{
    std::wstring wide = WideOf(path);
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    // Paths already in verbatim or device form pass unchanged, because a second prefix would break
    // them.
    if (wide.rfind(kVerbatim, 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0)
        return wide;
    const std::wstring full = FullPathOf(wide);
    // A network path "\\server\share" becomes "\\?\UNC\server\share": substr(1) drops one of its
    // two leading backslashes.
    if (full.rfind(L"\\\\", 0) == 0)
        return std::wstring(kVerbatim) + L"UNC" + full.substr(1);
    return kVerbatim + full;
}

// The destructor closes the search handle on every way out of the enclosing scope.
struct FindHandle {
    HANDLE h;
    ~FindHandle()
    {
        if (h != INVALID_HANDLE_VALUE)
            ::FindClose(h);
    }
};

// The destructor closes the file handle on every way out of the enclosing scope, early returns
// included.
struct FileHandle {
    HANDLE h;
    ~FileHandle()
    {
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    }
};

}  // namespace

std::string AbsolutePath(const std::string& text)
{
    std::wstring full;
    if (text.empty()) {
        // The first call returns the size including the terminator. The second returns the length
        // without it, so the second resize trims the terminator away.
        full.resize(::GetCurrentDirectoryW(0, nullptr));
        full.resize(::GetCurrentDirectoryW(static_cast<DWORD>(full.size()), full.data()));
    } else {
        std::wstring wide = WideOf(text);
        for (wchar_t& c : wide)
            if (c == L'/')
                c = L'\\';
        full = FullPathOf(wide);
    }
    // A trailing separator goes, but for a drive's root.
    while (full.size() > 3 && full.back() == L'\\' && full[full.size() - 2] != L':')
        full.pop_back();
    return Utf8Of(full);
}

PathKind KindOf(const std::string& path)
{
    // Any failure, a missing path included, reads as None.
    const DWORD attributes = ::GetFileAttributesW(SystemForm(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::None;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::Folder : PathKind::File;
}

std::vector<std::string> FileTitlesIn(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> titles;
    WIN32_FIND_DATAW found{};
    // The "\*" pattern lists every entry of the folder. If the folder cannot be opened the handle
    // is invalid and the loop body never runs.
    const FindHandle find{::FindFirstFileW((SystemForm(folder) + L"\\*").c_str(), &found)};
    for (bool bMore = find.h != INVALID_HANDLE_VALUE; bMore; bMore = ::FindNextFileW(find.h, &found) != 0) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::string name = Utf8Of(found.cFileName);
        // The name must be longer than the extension, so a file named only ".hxproj" is skipped.
        // The match is a case-sensitive suffix that includes the dot, so "a.hxproj" gives "a".
        if (name.size() > extension.size() && name.ends_with(extension))
            titles.push_back(name.substr(0, name.size() - extension.size()));
    }
    std::sort(titles.begin(), titles.end());
    return titles;
}

bool ReadWholeFile(const std::string& path, std::string& text)
{
    text.clear();
    // FILE_SHARE_WRITE lets the file be read while another process still holds it open for
    // writing.
    const FileHandle file{::CreateFileW(SystemForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE)
        return false;
    char buf[65536];
    for (DWORD n = 0;;) {
        if (!::ReadFile(file.h, buf, sizeof buf, &n, nullptr))
            return false;
        // ReadFile reports the end of the file as success with zero bytes read.
        if (n == 0)
            return true;
        text.append(buf, n);
    }
}

bool ToIdeText(const std::string& text, std::string& ide)
{
    ide.clear();
    const std::wstring wide = WideOf(text);
    if (wide.empty())
        return true;
    const int len = static_cast<int>(wide.size());
    BOOL bLost = FALSE;
    // bLost is set when some character has no form in the ANSI code page and a default character
    // was put in its place. The result is then false, though ide still holds the text with the
    // substitutes.
    const int n = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), len, nullptr, 0, nullptr, &bLost);
    ide.resize(static_cast<std::size_t>(n));
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), len, ide.data(), n, nullptr, nullptr);
    return n > 0 && !bLost;
}

std::string FromIdeText(const char* ide)
{
    if (!ide || !*ide)
        return {};
    const int n = ::MultiByteToWideChar(CP_ACP, 0, ide, -1, nullptr, 0);
    // With length -1, n counts the terminator, which the resize below removes. The size is kept at
    // 1 or more so that removal cannot underflow.
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ide, -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return Utf8Of(wide);
}

bool GetEnvironment(const char* name, std::string& value)
{
    const std::wstring wideName = WideOf(name);
    // The result is the size including the terminator, and 0 when the variable is not set.
    const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
        return false;
    std::wstring wide(size, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), wide.data(), size);
    // On success n excludes the terminator, so n is below size. If the value grew between the two
    // calls, n is the new larger size and the value is taken as empty.
    wide.resize(n < size ? n : 0);
    value = Utf8Of(wide);
    return true;
}

// Through the C runtime, which passes it on to the system's environment block: the driver may read
// either.
bool SetEnvironment(const char* name, const std::string& value)
{
    return ::_wputenv((WideOf(name) + L"=" + WideOf(value)).c_str()) == 0;
}

void UseBinaryStandardStreams()
{
    // Buffered text is flushed before the mode changes, so it is written in the mode it was
    // produced under. Binary mode then stops the C runtime from turning "\n" into "\r\n".
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

bool DriverLibrary::Open(const std::string& path, std::string& error)
{
    Close();
    // The driver's own folder is searched for what it loads in turn, as for the IDE.
    m_hModule = ::LoadLibraryExW(PathOf(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (m_hModule)
        return true;
    // GetLastError must be read right after the failed load, before any other call can change it.
    const DWORD code = ::GetLastError();
    wchar_t* text = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text, which LocalFree then
    // releases.
    std::wstring reason = n && text ? std::wstring(text, n) : std::wstring();
    if (text)
        ::LocalFree(text);
    // System messages end in a line break and may end in spaces, which are trimmed.
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
        reason.pop_back();
    // When the system has no text for the code, its number is shown instead.
    error = reason.empty() ? "system error " + std::to_string(code) : Utf8Of(reason);
    return false;
}

void* DriverLibrary::Find(const char* name) const
{
    if (!m_hModule)
        return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_hModule), name));
}

void DriverLibrary::Close()
{
    if (m_hModule)
        ::FreeLibrary(static_cast<HMODULE>(m_hModule));
    m_hModule = nullptr;
}

}  // namespace sim
