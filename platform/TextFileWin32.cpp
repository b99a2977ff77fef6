/*
 * Windows implementation of TextFile's ways of writing, plus entry checks and removal. OpenReplace
 * resolves the target through links, then creates a temporary file beside it. Commit flushes that
 * temporary to disk and swaps it in with ReplaceFileW, or with MoveFileExW when the target is new.
 * When the folder refuses new files but the target exists, OpenInPlace writes into a private
 * temporary instead and holds a descriptor on the target. CommitInPlace then copies the finished
 * contents over the target. Discard releases both handles and deletes the temporary while
 * m_replace is set; OpenNoFollow writes straight into an entry that is not a link.
 */
#include "platform/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>

#include "platform/FileFault.h"
#include "platform/Path.h"
#include "platform/TempFolder.h"
#include "platform/WinTypes.h"
#include "platform/runtime/Utf16.h"

namespace platform {
namespace {

// INVALID_FILE_ATTRIBUTES when the path cannot be queried; every caller here treats that as "no
// entry".
DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(win::WidePath(path).c_str()); }

// The file a path names, links resolved, as the system's final path (without its "\\?\" prefix); the
// full path of `path` when it does not exist.
std::string RealPath(const std::string& path)
{
    const std::wstring wide = win::WidePath(path);
    // Access 0 with FILE_FLAG_BACKUP_SEMANTICS opens a folder as well as a file, only to ask for
    // its name; full sharing keeps the open from blocking anyone.
    HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // 32768 wide characters holds the longest extended-length path; a result of 0 or of at least
    // the buffer size means failure or no fit, and the path is returned unchanged.
    std::wstring out(32768, L'\0');
    DWORD n = 0;
    if (h != INVALID_HANDLE_VALUE) {
        n = ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
        ::CloseHandle(h);
    } else {
        n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
    }
    if (n == 0 || n >= out.size())
        return path;
    out.resize(n);
    // "\\?\UNC\srv\share\f" loses its first 8 characters and gets "\\" back, giving
    // "\\srv\share\f"; "\\?\C:\f" becomes "C:\f".
    if (out.rfind(L"\\\\?\\UNC\\", 0) == 0)
        out = L"\\\\" + out.substr(8);
    else if (out.rfind(L"\\\\?\\", 0) == 0)
        out = out.substr(4);
    return win::Narrow(out);
}

// A stream over a new file from `pattern` ("...XXXXXX") beside the target; null when none can be made.
std::FILE* CreateBeside(const std::string& pattern, std::string& path)
{
    // At most 100 tries; a name MakeTempFileIn cannot make ends at once, while a made file that
    // will not open is deleted and another is tried.
    for (int i = 0; i < 100; ++i) {
        std::string name;
        // The prefix given to MakeTempFileIn is the pattern's file name with its last seven
        // characters cut off.
        if (!MakeTempFileIn(FolderOf(pattern, false), FileNameOf(pattern.substr(0, pattern.size() - 7)), name))
            return nullptr;
        // "r+b" opens the just-made file for reading and writing without truncating it; "N" keeps
        // the handle out of started child processes.
        std::FILE* f = ::_wfopen(win::WidePath(name).c_str(), L"r+bN");
        if (f) {
            path = name;
            return f;
        }
        ::_wunlink(win::WidePath(name).c_str());
    }
    return nullptr;
}

// Overwrites from offset 0 in chunks of at most 1 MiB, since _write takes an unsigned count.
// _chsize_s then cuts the file to the new length so no tail of longer old contents stays, and
// _commit flushes it to disk.
bool WriteAllAt(int fd, const std::string& data)
{
    if (::_lseeki64(fd, 0, SEEK_SET) != 0)
        return false;
    for (std::size_t done = 0; done < data.size();) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(data.size() - done, 1u << 20));
        const int n = ::_write(fd, data.data() + done, chunk);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return ::_chsize_s(fd, static_cast<long long>(data.size())) == 0 && ::_commit(fd) == 0;
}

// Reads from offset 0 to end of file; on a read error it returns false with data holding what was
// read so far.
bool ReadAllAt(int fd, std::string& data)
{
    data.clear();
    if (::_lseeki64(fd, 0, SEEK_SET) != 0)
        return false;
    char buf[65536];
    for (;;) {
        const int n = ::_read(fd, buf, sizeof buf);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        data.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::FILE* TextFile::OpenStream(const std::string& path, const std::string& mode)
{
    // "N" is appended so every stream opened here stays out of started child processes.
    return ::_wfopen(win::WidePath(path).c_str(), win::Widen(mode + "N").c_str());
}

// True for any entry, folders included.
bool EntryExists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool TextFile::OpenReplace(const std::string& target, bool text, bool inPlaceFallback)
{
    Close();
    // Rewrite the file a link points at, as writing through the link would.
    const std::string real = RealPath(target);
    // The resolved path's attributes decide everything below; a folder there is refused.
    const DWORD attrs = Attributes(real);
    const bool existed = attrs != INVALID_FILE_ATTRIBUTES;
    if (existed && (attrs & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const std::string folder = FolderOf(real, true);
    // For "C:\d\report.txt" the stem is ".report.txt"; stale temporaries with that stem are
    // removed before a new one is made.
    const std::string stem = "." + FileNameOf(real);
    RemoveDeadTemporaries(folder, stem, false);
    std::string temporary;
    std::FILE* f = nullptr;
    // CreateBeside runs only when FileStepDenied allows creating in the folder.
    if (!FileStepDenied(FileStep::CreateIn, FolderOf(real, false))) {
        errno = 0;
        f = CreateBeside(folder + TempNamePattern(stem), temporary);
        // Access denied is turned into EACCES, the one errno that lets the in-place fallback run.
        if (!f && ::GetLastError() == ERROR_ACCESS_DENIED)
            errno = EACCES;
    }
    // Writing in place needs an existing target, so a new file whose folder refuses creation
    // simply fails.
    if (!f)
        return inPlaceFallback && existed && errno == EACCES && OpenInPlace(real, text);
    m_file = f;
    m_text = text;
    m_failed = false;
    m_replace = true;
    // m_path names the temporary until Commit moves it onto m_target.
    m_path = temporary;
    m_target = real;
    return true;
}

bool TextFile::OpenInPlace(const std::string& real, bool text)
{
    if (FileStepDenied(FileStep::OpenToWrite, real))
        return false;
    // The target is opened for reading and writing, binary and not truncated, and stays open until
    // CommitInPlace or Discard.
    const int targetFd = ::_wopen(win::WidePath(real).c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (targetFd < 0)
        return false;
    std::string temporary;
    const int fd = OpenPrivateTempFile(kWorkTempPrefix, temporary);
    // On either failure the temporary (if made) and the target descriptor are closed and the
    // temporary deleted.
    if (fd < 0 || !(m_file = ::_fdopen(fd, "w+b"))) {
        if (fd >= 0) {
            ::_close(fd);
            ::_wunlink(win::WidePath(temporary).c_str());
        }
        ::_close(targetFd);
        return false;
    }
    m_text = text;
    m_failed = false;
    m_replace = true;
    // A target descriptor of 0 or more is what sends Commit to CommitInPlace.
    m_targetFd = targetFd;
    m_path = temporary;
    m_target = real;
    return true;
}

bool TextFile::OpenNoFollow(const std::string& path, bool text)
{
    Close();
    const std::wstring wide = win::WidePath(path);
    // The entry itself, never what a link names; a link or a folder is refused.
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // OPEN_ALWAYS creates a missing file; FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather
    // than what it names.
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // SetEndOfFile at offset 0 empties the entry, and only after it proved to be neither a link
    // nor a folder.
    const bool bPlain = ::GetFileInformationByHandle(h, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) && ::SetEndOfFile(h);
    // Once _open_osfhandle succeeds the descriptor owns h, so closing goes through _close and
    // CloseHandle is only for the earlier failure.
    const int fd = bPlain ? ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY) : -1;
    if (fd < 0) {
        ::CloseHandle(h);
        return false;
    }
    if (!(m_file = ::_fdopen(fd, "wb"))) {
        ::_close(fd);
        return false;
    }
    m_text = text;
    m_failed = false;
    m_path = path;
    return true;
}

bool TextFile::CommitInPlace()
{
    std::string contents, old;
    // The temporary is flushed, rewound and read whole into memory before the target is opened for
    // writing.
    bool ok = Flush() && std::fseek(m_file, 0, SEEK_SET) == 0;
    if (ok) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, m_file)) > 0)
            contents.append(buf, n);
        ok = !std::ferror(m_file);
    }
    // The new contents are complete before the target is touched; a copy that fails halfway puts the
    // old contents back.
    ok = ok && ReadAllAt(m_targetFd, old);
    // The restoring write's own result is not checked; the commit still reports failure.
    if (ok && !WriteAllAt(m_targetFd, contents)) {
        WriteAllAt(m_targetFd, old);
        ok = false;
    }
    // The close comes first in the expression so it runs even when ok is already false.
    ok = ::_close(m_targetFd) == 0 && ok;
    m_targetFd = -1;
    // m_replace is still set, so Discard deletes the temporary; m_targetFd is already -1 and not
    // closed twice.
    Discard();
    if (!ok) {
        m_failed = true;
        return false;
    }
    m_path = m_target;
    return true;
}

bool TextFile::Commit()
{
    // Only a stream from OpenReplace or OpenInPlace has anything to commit.
    if (!m_file || !m_replace)
        return false;
    if (m_targetFd >= 0)
        return CommitInPlace();
    // The temporary reaches the disk before the swap; fclose runs even when flushing failed.
    bool ok = Flush() && ::_commit(::_fileno(m_file)) == 0;
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    const std::wstring from = win::WidePath(m_path);
    const std::wstring to = win::WidePath(m_target);
    // ReplaceFile keeps the target's access list and attributes; a new target is simply moved in place.
    const bool moved = ok &&
        ((EntryExists(m_target) &&
          ::ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
         ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    if (moved) {
        m_replace = false;
        m_path = m_target;
        return true;
    }
    // m_replace is still set here, so Discard deletes the temporary.
    m_failed = true;
    Discard();
    return false;
}

// Each part is reset after release, so a second call does nothing.
void TextFile::Discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (m_targetFd >= 0) {
        ::_close(m_targetFd);
        m_targetFd = -1;
    }
    if (m_replace) {
        ::_wunlink(win::WidePath(m_path).c_str());
        m_replace = false;
    }
}

bool RemoveFile(const std::string& path)
{
    // The parent folder is checked against FileStepDenied before the unlink is tried.
    return !FileStepDenied(FileStep::RemoveFrom, FolderOf(path, false)) && ::_wunlink(win::WidePath(path).c_str()) == 0;
}

bool RemoveFolder(const std::string& path)
{
    return !FileStepDenied(FileStep::RemoveFrom, FolderOf(path, false)) && ::_wrmdir(win::WidePath(path).c_str()) == 0;
}

// Nothing to do on Windows.
void MakeReadableForOwner(const std::string& path) { }

void MakeWritableForOwner(const std::string& path)
{
    const DWORD a = Attributes(path);
    // Only a file's read-only bit is cleared; its other attributes stay.
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesW(win::WidePath(path).c_str(), a & ~FILE_ATTRIBUTE_READONLY);
}

}  // namespace platform
