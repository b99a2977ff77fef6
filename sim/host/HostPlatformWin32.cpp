#include "sim/host/HostPlatform.h"

#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace sim {

std::wstring WideOf(const std::string& text)
{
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
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (!wide)
        return args;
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

bool ToIdeText(const std::string& text, std::string& ide)
{
    ide.clear();
    const std::wstring wide = WideOf(text);
    if (wide.empty())
        return true;
    const int len = static_cast<int>(wide.size());
    BOOL bLost = FALSE;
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
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ide, -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return Utf8Of(wide);
}

bool GetEnvironment(const char* name, std::string& value)
{
    const std::wstring wideName = WideOf(name);
    const DWORD size = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
        return false;
    std::wstring wide(size, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), wide.data(), size);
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
    const DWORD code = ::GetLastError();
    wchar_t* text = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason = n && text ? std::wstring(text, n) : std::wstring();
    if (text)
        ::LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
        reason.pop_back();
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
