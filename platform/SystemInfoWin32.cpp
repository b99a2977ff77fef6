/*
 * Windows answers for system queries: the UI language, the process ID, whether any interface is
 * up, and the temporary folder, per-user state folder, current folder and environment values. Wide
 * strings from Windows are turned into narrow ones with win::Narrow. Failure comes back as an
 * empty string or false, not as an error.
 */
#include "platform/SystemInfo.h"

#include <memory>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/runtime/Private.h"
#include "platform/runtime/Utf16.h"
// After <windows.h>, and <winsock2.h> before the IP helper's header, which uses its types:
#include <winsock2.h>

#include <iphlpapi.h>
#include <shlobj.h>

namespace platform {
namespace {

struct CoTaskFreer {
    void operator()(wchar_t* p) const { ::CoTaskMemFree(p); }
};

// The folder exists as this user's own folder, or is made private to the user now.
bool OwnFolder(const std::wstring& path)
{
    bool bFolder = false;
    // When IsOwnEntry reports an entry at the path, only a folder counts, so an existing file
    // yields false; otherwise CreatePrivateFolder's result decides.
    if (win::IsOwnEntry(path, &bFolder))
        return bFolder;
    return win::CreatePrivateFolder(path);
}

}  // namespace

std::uint16_t SystemLanguageId() { return static_cast<std::uint16_t>(::GetUserDefaultUILanguage()); }

std::uint32_t CurrentProcessId() { return ::GetCurrentProcessId(); }

bool HasNetworkConnection()
{
    // The first try uses 16 KiB. On ERROR_BUFFER_OVERFLOW the call stores the size it needs in
    // `size`, and the loop grows the buffer and retries, with three calls at most.
    ULONG size = 16 * 1024;
    std::vector<BYTE> buf;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int i = 0; i < 3 && rc == ERROR_BUFFER_OVERFLOW; ++i) {
        buf.resize(size);
        rc = ::GetAdaptersAddresses(AF_UNSPEC,
                                    GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
    }
    if (rc != NO_ERROR)
        return false;
    // Only an adapter that is up and is not loopback counts, so a machine with just the loopback
    // interface reports no connection.
    for (auto* p = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buf.data()); p; p = p->Next)
        if (p->OperStatus == IfOperStatusUp && p->IfType != IF_TYPE_SOFTWARE_LOOPBACK)
            return true;
    return false;
}

std::string GetTempFolder()
{
    wchar_t buf[MAX_PATH + 2];
    // GetTempPathW returns the length without its terminator, or the size it needs when the buffer
    // is too small. So only 1 to MAX_PATH+1 means a complete path, and anything else falls back to
    // ".\\".
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, buf);
    std::string folder = n > 0 && n <= MAX_PATH + 1 ? win::Narrow(std::wstring_view(buf, n)) : std::string(".\\");
    if (folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder;
}

std::string GetUserStateFolder()
{
    wchar_t* pBase = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &pBase)))
        return {};
    std::unique_ptr<wchar_t, CoTaskFreer> base(pBase);
    const std::wstring folder = std::wstring(pBase) + L"\\Halvorin";
    return OwnFolder(folder) ? win::Narrow(folder) : std::string();
}

std::string GetCurrentFolder()
{
    // With a zero-length buffer the call returns the size needed including the terminator. The
    // second call returns the length without it, so `got` must be below n; a folder that grew
    // between the calls yields "".
    const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    if (n == 0)
        return {};
    std::wstring buf(n, L'\0');
    const DWORD got = ::GetCurrentDirectoryW(n, buf.data());
    return got > 0 && got < n ? win::Narrow(std::wstring_view(buf.data(), got)) : std::string();
}

bool GetEnvironmentText(const char* name, std::string& value)
{
    const std::wstring wideName = win::Widen(name);
    for (DWORD size = 256;;) {
        std::wstring buf(size, L'\0');
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(wideName.c_str(), buf.data(), size);
        if (n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            return false;
        if (n < size) {
            value = win::Narrow(std::wstring_view(buf.data(), n));
            return true;
        }
        // A buffer that is too small makes n the size needed including the terminator. For
        // example, a 300-character value first returns 301, then 300 on the next round.
        size = n;
    }
}

}  // namespace platform
