// Things of the current user alone, for the Windows backends: folders only this user (and the system)
// can open, and the check that an existing entry is this user's own and no link. Windows only.
#pragma once
#ifdef _WIN32
#include <string>

namespace platform::win {

// Creates `path` with an access list that grants this user alone full access (protected from the
// parent's entries). False when it exists already or cannot be made.
bool CreatePrivateFolder(const std::wstring& path);
// Creates the new file `path` (it must not exist) private to this user, open for reading and writing;
// INVALID_HANDLE_VALUE on failure (GetLastError tells why).
void* CreatePrivateFile(const std::wstring& path);
// True when `path` is there, is no link (reparse point) and is owned by this user.
bool IsOwnEntry(const std::wstring& path, bool* pIsFolder = nullptr);

}  // namespace platform::win
#endif
