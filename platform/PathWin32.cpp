/*
 * Gives the Windows forms of the path queries: attributes read through the wide path, identity as
 * volume serial and file index from an opened handle, and protection judged from the owner and
 * access list that GetNamedSecurityInfoW returns. TrustedOwner and WritableByOthers compare
 * security identifiers with well-known ones built by CreateWellKnownSid.
 */
#include "platform/Path.h"

#include <memory>

#include "platform/Folder.h"
#include "platform/WinTypes.h"
#include "platform/runtime/Utf16.h"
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
    // A well-known SID that cannot be built matches nothing, so the owner is then not taken as
    // that group.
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
        // TOKEN_USER points at a SID stored after it in the same buffer, so the buffer holds the
        // structure plus the largest SID; if the token or the query fails, bSelf stays false and
        // only the two built-in owners remain.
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
        // Any group whose SID or rights cannot be worked out counts as able to change the entry,
        // so a failure never makes it protected.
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
    // ToNativePath has already collapsed separators, so "//srv/x" comes out as "\\srv\x".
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

// The system's identity of a file or folder: its volume and its index there.
static bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info)
{
    // Zero access asks for no read or write right, only the handle's information;
    // FILE_FLAG_BACKUP_SEMANTICS lets the call open a folder as well.
    const HANDLE h = ::CreateFileW(win::WidePath(ToNativePath(path)).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool bOk = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    return bOk;
}

bool SameEntry(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    return FileIdentity(a, ia) && FileIdentity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
        ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool IsProtectedFromOthers(const std::string& path)
{
    const DWORD a = path.empty() ? INVALID_FILE_ATTRIBUTES : Attributes(path);
    // A reparse point, such as a symbolic link or junction, is refused, as lstat refuses links
    // elsewhere.
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR pSd = nullptr;
    if (::GetNamedSecurityInfoW(win::WidePath(path).c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl, nullptr,
                                &pSd) != ERROR_SUCCESS)
        return false;
    // owner and dacl point into the descriptor that the call allocated, so it is freed with
    // LocalFree only after both checks have read them.
    std::unique_ptr<void, LocalFreer> sd(pSd);
    return TrustedOwner(owner) && !WritableByOthers(dacl);
}

}  // namespace platform
