// Files the way the driver's Windows build sees them.
//
// Text mode ("r", "w", "a"): every "\n" written becomes CR LF on disk, exactly as the Windows C library
// does (a "\r\n" written in text mode thus becomes CR CR LF); reading turns CR LF back into "\n", so
// files made on either system read the same. Binary mode ("rb", "wb", "ab") leaves bytes unchanged.
//
// Every write is checked: Failed() tells whether anything was lost, and Close() returns false then.
//
// OpenReplace(target): the safe way to rewrite a file. The new contents go to a unique temporary file
// beside the target; Commit() flushes, syncs and renames it over the target (which keeps its permission
// bits), so readers see either the old file whole or the new one whole. Without Commit() (an error, an
// early return) the temporary file is removed and the target stays as it was. The temporary is hidden
// (".<name>.<pid>.XXXXXX"); one that a killed writer left beside the target goes at the next
// OpenReplace of that target.
//
// With inPlaceFallback, a target that exists and can be written in a folder that takes no new file is
// rewritten in place instead: the new contents go whole to a private temporary file in the system
// temporary folder, and Commit() copies them into the target (same file, same permissions) and syncs
// it; should that copy fail, the old contents are written back.
//
// OpenNoFollow(path): create or truncate without following a symbolic link at `path` (mode 0600), for
// files in folders other users may reach.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/Format.h"

namespace platform {

class TextFile {
public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    TextFile(TextFile&& other) noexcept;
    TextFile& operator=(TextFile&& other) noexcept;

    bool Open(const std::string& path, const char* mode);
    bool OpenReplace(const std::string& target, bool text, bool inPlaceFallback = false);
    bool OpenNoFollow(const std::string& path, bool text);
    bool IsOpen() const { return m_file != nullptr; }
    bool IsText() const { return m_text; }

    // One line without its end; `ended` says whether a line end followed it. False at end of file.
    bool ReadLine(std::string& line, bool* ended = nullptr);
    // The rest of the file (text mode: CR LF read as "\n").
    bool ReadAll(std::string& out);

    bool Write(std::string_view data);
    bool Printf(const char* format, ...) HX_PRINTF_FORMAT(2, 3);
    bool Flush();
    bool Commit();
    bool Close();
    bool Failed() const { return m_failed; }
    FILE* Handle() const { return m_file; }
    // The file being written in replace mode (the temporary file), else the opened path.
    const std::string& Path() const { return m_path; }

private:
    // The system's part: a stream of the file in binary mode (not inherited by child processes).
    static std::FILE* OpenStream(const std::string& path, const std::string& mode);
    bool OpenInPlace(const std::string& real, bool text);
    bool CommitInPlace();
    void Discard();

    FILE* m_file = nullptr;
    bool m_text = false;
    bool m_failed = false;
    bool m_replace = false;
    int m_targetFd = -1;  // the target, open for the in-place rewrite
    std::string m_path;
    std::string m_target;
};

// Whole-file helpers. Writes go through OpenReplace, so a failure leaves the old file whole.
bool ReadFileBytes(const std::string& path, std::string& out);
bool WriteFileBytes(const std::string& path, std::string_view data);
bool WriteTextFile(const std::string& path, std::string_view text);
// Byte-exact copy; false when the source cannot be read, when failIfExists is set and the target
// exists, or when writing fails (the target is then untouched).
bool CopyFileBytes(const std::string& source, const std::string& target, bool failIfExists);
// A file (or a link, never followed); an empty folder. False when it is still there or was never there.
bool RemoveFile(const std::string& path);
bool RemoveFolder(const std::string& path);
// Whether anything is at `path` (a link is not followed).
bool EntryExists(const std::string& path);
// Gives the owner read access to a regular file of this user's that lacks it, keeping its other
// permission bits (nothing to do on Windows, where access lists stand in for them).
void MakeReadableForOwner(const std::string& path);
// Gives the owner write access to a regular file, keeping its other permission bits (on Windows: clears
// its read-only attribute).
void MakeWritableForOwner(const std::string& path);

}  // namespace platform
