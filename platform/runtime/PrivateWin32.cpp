/*
 * Builds an access descriptor that gives only the process's user full access. It does this by
 * turning the user's security identifier from the token into SDDL text, then applies the
 * descriptor when creating folders and new files. IsOwnEntry compares an entry's owner with that
 * same identifier. Each helper yields empty, null or false on any failure along the way.
 */
#include "platform/runtime/Private.h"

#include <memory>
#include <vector>

#include "platform/WinTypes.h"
// After <windows.h>:
#include <aclapi.h>
#include <sddl.h>

namespace platform::win {
namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* p) const { ::LocalFree(p); }
};

// This process's user, as a security identifier in its own buffer.
std::vector<BYTE> CurrentUserSid()
{
    HANDLE hToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &hToken))
        return {};
    UniqueHandle token(hToken);
    // The first call, with no buffer, only reports the size needed in n, so its failure is
    // expected; the second call fills a buffer of that size.
    DWORD n = 0;
    ::GetTokenInformation(hToken, TokenUser, nullptr, 0, &n);
    std::vector<BYTE> info(n);
    if (n == 0 || !::GetTokenInformation(hToken, TokenUser, info.data(), n, &n))
        return {};
    // The identifier points into info, which is freed on return, so it is copied into a buffer of
    // its own.
    PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    std::vector<BYTE> out(::GetLengthSid(sid));
    if (!::CopySid(static_cast<DWORD>(out.size()), out.data(), sid))
        return {};
    return out;
}

// Protected (no entries from the parent); full access for this user, inherited by what is made inside.
std::unique_ptr<void, LocalFreer> PrivateDescriptor()
{
    std::vector<BYTE> sid = CurrentUserSid();
    LPWSTR pszSid = nullptr;
    if (sid.empty() || !::ConvertSidToStringSidW(sid.data(), &pszSid))
        return nullptr;
    std::unique_ptr<void, LocalFreer> sidText(pszSid);
    // In this text, D:P shuts out the parent's entries, A allows access, OICI passes the grant to
    // files and folders made inside, and FA is full access.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(pszSid) + L")";
    PSECURITY_DESCRIPTOR pSd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &pSd, nullptr))
        return nullptr;
    return std::unique_ptr<void, LocalFreer>(pSd);
}

}  // namespace

bool CreatePrivateFolder(const std::wstring& path)
{
    auto sd = PrivateDescriptor();
    if (!sd)
        return false;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd.get(), FALSE};
    return ::CreateDirectoryW(path.c_str(), &sa) != 0;
}

void* CreatePrivateFile(const std::wstring& path)
{
    auto sd = PrivateDescriptor();
    if (!sd)
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd.get(), FALSE};
    return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &sa,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool IsOwnEntry(const std::wstring& path, bool* pIsFolder)
{
    const DWORD attrs = ::GetFileAttributesW(path.c_str());
    // A reparse point is refused before its owner is read, so a link fails whoever owns it.
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    if (pIsFolder)
        *pIsFolder = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR pSd = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                nullptr, &pSd) != ERROR_SUCCESS)
        return false;
    std::unique_ptr<void, LocalFreer> sd(pSd);
    std::vector<BYTE> self = CurrentUserSid();
    // If this user's identifier cannot be read, it comes back empty, and the entry then counts as
    // not owned.
    return owner && !self.empty() && ::EqualSid(owner, self.data());
}

}  // namespace platform::win
