/*
 * Reads one entry, replaces one entry, or writes a whole new zip archive through libzip.
 * ZipArchive owns the open archive handle and discards it on destruction unless Close succeeded,
 * so every early return leaves the archive's changes uncommitted. PutEntry is the one step that
 * stores data: it adds or replaces an entry, then sets deflate level 9 and a fixed time stamp.
 * ReplacePackagePart and WritePackage call PutEntry and then Close, in that order, because libzip
 * commits changes only when the archive is closed.
 */
#include "platform/docx/ZipPackage.h"

#include <zip.h>

#include "platform/Path.h"

namespace platform::docx {

namespace {

// zip_open reports failure only as an integer code, because no archive exists to carry an error; a
// temporary zip_error is built from that code to get its text, then released.
std::string OpenErrorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

// An open archive; discarded (nothing written) unless Close() succeeded.
class ZipArchive {
public:
    ZipArchive() = default;
    ~ZipArchive()
    {
        if (m_p)
            zip_discard(m_p);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The flags go straight to zip_open; on failure the handle stays null, so the destructor has
    // nothing to discard.
    bool Open(const std::string& path, int flags, std::string& error)
    {
        int code = 0;
        m_p = zip_open(ToNativePath(path).c_str(), flags, &code);
        if (!m_p)
            error = path + ": " + OpenErrorText(code);
        return m_p != nullptr;
    }
    bool Close(std::string& error)
    {
        if (zip_close(m_p) != 0) {
            error = LastError();
            return false;  // still open: the destructor discards it
        }
        // zip_close has already freed the archive; clearing the handle keeps the destructor from
        // touching it again.
        m_p = nullptr;
        return true;
    }
    std::string LastError() const { return zip_strerror(m_p); }
    zip_t* Get() const { return m_p; }

private:
    zip_t* m_p = nullptr;
};

// Adds or replaces one entry from a buffer that must stay alive until the archive is closed.
bool PutEntry(ZipArchive& za, const std::string& name, std::string_view data, zip_int64_t replace, std::time_t mtime,
              std::string& error)
{
    // A freep of 0 leaves the bytes owned by the caller, which is why the buffer must outlive
    // Close.
    zip_source_t* src = zip_source_buffer(za.Get(), data.data(), data.size(), 0);
    if (!src) {
        error = za.LastError();
        return false;
    }
    // A replace of 0 or more is the index of an existing entry, and the name is then unused; -1
    // means add a new entry under the name. zip_file_replace returns 0 or -1, so on success the
    // index stays equal to replace.
    zip_int64_t index = replace;
    if (replace >= 0) {
        if (zip_file_replace(za.Get(), static_cast<zip_uint64_t>(replace), src, 0) != 0)
            index = -1;
    } else {
        // Without an overwrite flag, adding a name the archive already holds fails, so two parts
        // with the same name make WritePackage fail.
        index = zip_file_add(za.Get(), name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    if (index < 0) {
        // The source is freed here only because adding or replacing failed; once either succeeds,
        // the archive owns it.
        zip_source_free(src);
        error = name + ": " + za.LastError();
        return false;
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(za.Get(), i, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_mtime(za.Get(), i, mtime, 0) != 0) {
        // No zip_source_free here: the entry already holds the source, and discarding the archive
        // releases it.
        error = name + ": " + za.LastError();
        return false;
    }
    return true;
}

}  // namespace

// Opens the package read-only and looks up the part by name to learn its stored size. A missing
// part, an unknown size or a size over kMaxPackagePart fails before any data is read.
bool ReadPackagePart(const std::string& package, const std::string& part, std::string& data, std::string& error)
{
    ZipArchive za;
    if (!za.Open(package, ZIP_RDONLY, error))
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(za.Get(), part.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        error = package + ": no part " + part;
        return false;
    }
    if (st.size > kMaxPackagePart) {
        error = package + ": part " + part + " is too large";
        return false;
    }
    zip_file_t* f = zip_fopen(za.Get(), part.c_str(), 0);
    if (!f) {
        error = package + ": " + za.LastError();
        return false;
    }
    // The buffer is sized from the stored size; an empty part skips zip_fread and reads 0 bytes.
    std::string buffer(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t n = buffer.empty() ? 0 : zip_fread(f, buffer.data(), buffer.size());
    // One byte more must not come: the stored size is what the part holds.
    char extra = 0;
    // Example: if the stat gives 10 bytes, then 10 bytes must be read and the extra read must
    // return 0. A read of 9 bytes, or an 11th byte, fails.
    const bool bExact = n == static_cast<zip_int64_t>(buffer.size()) && zip_fread(f, &extra, 1) == 0;
    zip_fclose(f);
    if (!bExact) {
        error = package + ": part " + part + " cannot be read";
        return false;
    }
    // `data` is assigned only on success; on every failure path it keeps its earlier contents.
    data = std::move(buffer);
    return true;
}

// Flags of 0 open an existing package without creating one. The part is found by name to get its
// index, so the replacement keeps the entry's position in the archive.
bool ReplacePackagePart(const std::string& package, const std::string& part, std::string_view data, std::string& error)
{
    ZipArchive za;
    if (!za.Open(package, 0, error))
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(za.Get(), part.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_INDEX)) {
        error = package + ": no part " + part;
        return false;
    }
    // The old entry's time is kept when the stat has one, otherwise the fixed package time is
    // used.
    const std::time_t mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : kPackageTime;
    // Close runs only after PutEntry succeeds; if PutEntry fails, the destructor discards the
    // archive with nothing committed.
    return PutEntry(za, part, data, static_cast<zip_int64_t>(st.index), mtime, error) && za.Close(error);
}

// Each part is added under its own name in vector order; the first failure returns before Close,
// so the archive is discarded.
bool WritePackage(const std::string& package, const std::vector<PackagePart>& parts, std::string& error)
{
    ZipArchive za;
    if (!za.Open(package, ZIP_CREATE | ZIP_TRUNCATE, error))
        return false;
    for (const PackagePart& p : parts)
        if (!PutEntry(za, p.strName, p.strData, -1, kPackageTime, error))
            return false;
    return za.Close(error);
}

}  // namespace platform::docx
