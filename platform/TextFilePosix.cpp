/*
 * POSIX part of TextFile. OpenReplace writes to a hidden temporary ".<name>.<pid>.XXXXXX" beside
 * the resolved target, and Commit syncs it and renames it over the target. When the folder refuses
 * new files, OpenInPlace keeps the target open and writes to a private temporary in the system
 * temporary folder; CommitInPlace then copies that into the target with pwrite. m_replace means a
 * temporary exists, and Discard removes it; after a successful commit, m_path names the target.
 */
#include "platform/TextFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileFault.h"
#include "platform/Path.h"
#include "platform/TempFolder.h"

namespace platform {

std::FILE* TextFile::OpenStream(const std::string& path, const std::string& mode)
{
    // The "e" mode flag opens the descriptor with O_CLOEXEC, so child processes do not inherit it.
    return std::fopen(path.c_str(), (mode + "e").c_str());
}

bool EntryExists(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0;
}

bool TextFile::OpenReplace(const std::string& target, bool text, bool inPlaceFallback)
{
    Close();
    // Rewrite the file a link points at, as writing through the link would.
    std::string real = target;
    // realpath resolves links, so the temporary lands beside the real file and the rename replaces
    // that file rather than the link. It fails for a target that does not exist yet, which then
    // keeps its name as given.
    if (char* r = ::realpath(target.c_str(), nullptr)) {
        real = r;
        std::free(r);
    }
    struct stat st { };
    bool existed = ::stat(real.c_str(), &st) == 0;
    // stat follows links; an existing folder, device or other non-regular file is refused.
    if (existed && !S_ISREG(st.st_mode))
        return false;
    std::string folder = FolderOf(real, true);
    const std::string stem = "." + FileNameOf(real);
    // Leftover temporaries of ended writers of this target are removed first, files only, since
    // withFolders is false.
    RemoveDeadTemporaries(folder, stem, false);
    std::string pattern = folder + TempNamePattern(stem);
    int fd = FileStepDenied(FileStep::CreateIn, FolderOf(real, false)) ? -1 : ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        // Only permission errors or a read-only file system allow the in-place route, and only for
        // a target that already exists.
        const bool bFolderReadOnly = errno == EACCES || errno == EPERM || errno == EROFS;
        return inPlaceFallback && existed && bFolderReadOnly && OpenInPlace(real, text);
    }
    mode_t mode;
    // mkostemp creates the file 0600, so the mode is set here: an existing target's bits are kept,
    // including setuid, setgid and sticky.
    if (existed) {
        mode = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and put back at once. For
        // example, umask 022 gives 0666 & ~022 = 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0 || !(m_file = ::fdopen(fd, "wb"))) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return false;
    }
    m_text = text;
    m_failed = false;
    m_replace = true;
    m_path = pattern;
    m_target = real;
    return true;
}

bool TextFile::OpenInPlace(const std::string& real, bool text)
{
    if (FileStepDenied(FileStep::OpenToWrite, real))
        return false;
    int targetFd = ::open(real.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (targetFd < 0)
        return false;
    struct stat st { };
    std::string temporary;
    int fd = -1;
    const bool bOpen = ::fstat(targetFd, &st) == 0 && S_ISREG(st.st_mode) &&
        (fd = OpenPrivateTempFile(kWorkTempPrefix, temporary)) >= 0 && (m_file = ::fdopen(fd, "wb+"));
    if (!bOpen) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
        }
        ::close(targetFd);
        return false;
    }
    m_text = text;
    m_failed = false;
    m_replace = true;
    m_targetFd = targetFd;
    m_path = temporary;
    m_target = real;
    return true;
}

bool TextFile::OpenNoFollow(const std::string& path, bool text)
{
    Close();
    // O_NOFOLLOW makes the open fail when the last component is a link. 0600 applies only when the
    // file is created, and O_TRUNC empties an existing file before the fstat check.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st { };
    // A FIFO or device at the path is refused after opening.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(m_file = ::fdopen(fd, "wb"))) {
        ::close(fd);
        return false;
    }
    m_text = text;
    m_failed = false;
    m_path = path;
    return true;
}

namespace {

bool WriteAllAt(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        // Explicit offsets from 0 do not depend on the descriptor's position. EINTR retries, and a
        // zero-byte write counts as failure so the loop cannot spin.
        ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    // Truncation cuts off a longer old tail: with 100 old bytes and 40 new ones, 40 remain.
    return ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 && ::fsync(fd) == 0;
}

bool ReadAllAt(int fd, std::string& data)
{
    data.clear();
    char buf[65536];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        data.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

}  // namespace

bool TextFile::CommitInPlace()
{
    std::string contents, old;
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
    if (ok && !WriteAllAt(m_targetFd, contents)) {
        // The restore's own result is not checked; ok is false either way.
        WriteAllAt(m_targetFd, old);
        ok = false;
    }
    // The target is closed even after a failure, and a failed close also fails the commit.
    ok = ::close(m_targetFd) == 0 && ok;
    m_targetFd = -1;
    // Discard closes and unlinks the temporary through m_path, so m_path may name the target only
    // afterwards.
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
    if (!m_file || !m_replace)
        return false;
    if (m_targetFd >= 0)
        return CommitInPlace();
    // The data is synced before the rename, so the renamed file has its contents on disk.
    bool ok = Flush() && ::fsync(::fileno(m_file)) == 0;
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (ok && ::rename(m_path.c_str(), m_target.c_str()) == 0) {
        // m_replace is cleared before m_path names the target, so a later Close or Discard never
        // unlinks the target.
        m_replace = false;
        // Syncing the folder makes the rename itself durable; failing to open the folder is
        // ignored.
        int dir = ::open(FolderOf(m_target, true).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        m_path = m_target;
        return true;
    }
    m_failed = true;
    // m_file is already null here, so Discard only unlinks the temporary.
    Discard();
    return false;
}

void TextFile::Discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (m_targetFd >= 0) {
        ::close(m_targetFd);
        m_targetFd = -1;
    }
    if (m_replace) {
        ::unlink(m_path.c_str());
        m_replace = false;
    }
}

bool RemoveFile(const std::string& path)
{
    // unlink removes a link itself, not what it points to.
    return !FileStepDenied(FileStep::RemoveFrom, FolderOf(path, false)) && ::unlink(path.c_str()) == 0;
}

bool RemoveFolder(const std::string& path)
{
    return !FileStepDenied(FileStep::RemoveFrom, FolderOf(path, false)) && ::rmdir(path.c_str()) == 0;
}

void MakeReadableForOwner(const std::string& path)
{
    struct stat st { };
    // stat follows links, so a link's target is the one changed, and only a file of the effective
    // user qualifies.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IRUSR) && st.st_uid == ::geteuid())
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRUSR);
}

void MakeWritableForOwner(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

}  // namespace platform
