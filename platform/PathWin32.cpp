#include "platform/Path.h"

#include <memory>

#include "platform/WinTypes.h"
#include "platform/win/Utf16.h"
// After <windows.h>:
#include <aclapi.h>

namespace platform {
namespace {

DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(win::WidePath(path).c_str()); }

struct LocalFreer {
    void operator()(void* p) const { ::LocalFree(p); }
};

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    BYTE buf[SECURITY_MAX_SID_SIZE];
    DWORD n = sizeof buf;
    return ::CreateWellKnownSid(type, nullptr, buf, &n) && ::EqualSid(sid, buf);
}

// The owner is this user or the system's own (the administrators, the system account).
bool TrustedOwner(PSID owner)
{
    if (!owner)
        return false;
    HANDLE hToken = nullptr;
    bool bSelf = false;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
        BYTE buf[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
        DWORD n = 0;
        bSelf = ::GetTokenInformation(hToken, TokenUser, buf, sizeof buf, &n) &&
            ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buf)->User.Sid);
        ::CloseHandle(hToken);
    }
    return bSelf || IsWellKnown(owner, WinBuiltinAdministratorsSid) || IsWellKnown(owner, WinLocalSystemSid);
}

// Whether the access list lets everyone, the users or any signed-in user change the entry.
bool WritableByOthers(PACL dacl)
{
    if (!dacl)
        return true;  // no access list: everyone has full access
    constexpr ACCESS_MASK kChange = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | DELETE;
    for (WELL_KNOWN_SID_TYPE type : {WinWorldSid, WinBuiltinUsersSid, WinAuthenticatedUserSid}) {
        BYTE buf[SECURITY_MAX_SID_SIZE];
        DWORD n = sizeof buf;
        if (!::CreateWellKnownSid(type, nullptr, buf, &n))
            return true;
        TRUSTEEW trustee{};
        ::BuildTrusteeWithSidW(&trustee, buf);
        ACCESS_MASK rights = 0;
        if (::GetEffectiveRightsFromAclW(dacl, &trustee, &rights) != ERROR_SUCCESS || (rights & kChange))
            return true;
    }
    return false;
}

}  // namespace

std::string ToSystemPath(std::string_view path)
{
    std::string out = ToNativePath(path);
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

bool FileExists(const std::string& path)
{
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(const std::string& path)
{
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsProtectedFromOthers(const std::string& path)
{
    const DWORD a = path.empty() ? INVALID_FILE_ATTRIBUTES : Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR pSd = nullptr;
    if (::GetNamedSecurityInfoW(win::WidePath(path).c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl, nullptr,
                                &pSd) != ERROR_SUCCESS)
        return false;
    std::unique_ptr<void, LocalFreer> sd(pSd);
    return TrustedOwner(owner) && !WritableByOthers(dacl);
}

}  // namespace platform
