/*
 * Portable part of TextFile. The stream is always binary, and text mode is done here: each written
 * "\n" becomes CR LF and each CR LF read becomes "\n". Every write failure sets m_failed, which
 * stays set and is reported by Flush, Close and Commit. The whole-file helpers build on Open,
 * OpenReplace and Commit, so on any early return the destructor removes an uncommitted temporary.
 */
#include "platform/TextFile.h"

#include <cstdarg>

namespace platform {

TextFile::~TextFile() { Close(); }

TextFile::TextFile(TextFile&& other) noexcept { *this = std::move(other); }

TextFile& TextFile::operator=(TextFile&& other) noexcept
{
    if (this != &other) {
        // Close first, so this object's own file or uncommitted temporary is released before it
        // takes the other's.
        Close();
        m_file = other.m_file;
        m_text = other.m_text;
        m_failed = other.m_failed;
        m_replace = other.m_replace;
        m_targetFd = other.m_targetFd;
        m_path = std::move(other.m_path);
        m_target = std::move(other.m_target);
        // These are cleared so the moved-from object's destructor neither closes the stream nor
        // removes a temporary it no longer owns.
        other.m_file = nullptr;
        other.m_replace = false;
        other.m_targetFd = -1;
    }
    return *this;
}

bool TextFile::Open(const std::string& path, const char* mode)
{
    Close();
    if (!mode || !*mode)
        return false;
    std::string m(1, mode[0]);
    // Only the first character picks the mode. After it, 'b' and 't' set binary or text with the
    // last one winning, '+' adds update, and other characters are ignored. For example, "rt+"
    // opens "rb+" in text mode.
    if (m != "r" && m != "w" && m != "a")
        return false;
    bool binary = false;
    bool plus = false;
    for (const char* p = mode + 1; *p; ++p) {
        if (*p == 'b')
            binary = true;
        else if (*p == 't')
            binary = false;
        else if (*p == '+')
            plus = true;
    }
    m += "b";
    if (plus)
        m += "+";
    m_file = OpenStream(path, m);
    if (!m_file)
        return false;
    m_text = !binary;
    m_failed = false;
    m_path = path;
    return true;
}

bool TextFile::ReadLine(std::string& line, bool* ended)
{
    if (ended)
        *ended = false;
    if (!m_file)
        return false;
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(m_file)) != EOF) {
        any = true;
        if (c == '\n') {
            // A CR is dropped only right before LF and only in text mode; for example, "ab\r\n"
            // gives "ab" with ended true.
            if (m_text && !line.empty() && line.back() == '\r')
                line.pop_back();
            if (ended)
                *ended = true;
            return true;
        }
        line += static_cast<char>(c);
    }
    // A last line without LF still returns true, with ended false; false comes only when nothing
    // was read.
    return any;
}

bool TextFile::ReadAll(std::string& out)
{
    out.clear();
    if (!m_file)
        return false;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, m_file)) > 0)
        out.append(buf, n);
    if (std::ferror(m_file))
        return false;
    if (m_text) {
        std::size_t w = 0;
        // Compacts in place: a CR followed by LF is skipped and a lone CR is kept, so "a\r\nb\r"
        // becomes "a\nb\r".
        for (std::size_t r = 0; r < out.size(); ++r) {
            if (out[r] == '\r' && r + 1 < out.size() && out[r + 1] == '\n')
                continue;
            out[w++] = out[r];
        }
        out.resize(w);
    }
    return true;
}

bool TextFile::Write(std::string_view data)
{
    if (!m_file) {
        m_failed = true;
        return false;
    }
    auto put = [this](const char* p, std::size_t n) {
        if (n && std::fwrite(p, 1, n, m_file) != n)
            m_failed = true;
    };
    if (!m_text) {
        put(data.data(), data.size());
    } else {
        std::size_t start = 0;
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (data[i] == '\n') {
                // Each piece is written up to its LF, then CR LF replaces the LF, so "x\ny"
                // becomes "x\r\ny".
                put(data.data() + start, i - start);
                put("\r\n", 2);
                start = i + 1;
            }
        }
        put(data.data() + start, data.size() - start);
    }
    return !m_failed;
}

bool TextFile::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return Write(text);
}

bool TextFile::Flush()
{
    if (!m_file || std::fflush(m_file) != 0)
        m_failed = true;
    return !m_failed;
}

bool TextFile::Close()
{
    // Closing an uncommitted replacement throws the new contents away and reports false.
    if (m_replace) {
        Discard();
        return false;
    }
    if (!m_file)
        return !m_failed;
    if (std::fclose(m_file) != 0)
        m_failed = true;
    m_file = nullptr;
    return !m_failed;
}

bool ReadFileBytes(const std::string& path, std::string& out)
{
    TextFile f;
    return f.Open(path, "rb") && f.ReadAll(out);
}

bool WriteFileBytes(const std::string& path, std::string_view data)
{
    TextFile f;
    return f.OpenReplace(path, false) && f.Write(data) && f.Commit();
}

bool WriteTextFile(const std::string& path, std::string_view text)
{
    TextFile f;
    return f.OpenReplace(path, true) && f.Write(text) && f.Commit();
}

bool CopyFileBytes(const std::string& source, const std::string& target, bool failIfExists)
{
    TextFile in;
    if (!in.Open(source, "rb"))
        return false;
    if (failIfExists && EntryExists(target))
        return false;
    TextFile out;
    if (!out.OpenReplace(target, false))
        return false;
    char buf[65536];
    std::size_t n;
    // Reading through the raw handle keeps the bytes unchanged. On any early return, out's
    // destructor removes its temporary and the target stays as it was.
    while ((n = std::fread(buf, 1, sizeof buf, in.Handle())) > 0)
        if (!out.Write(std::string_view(buf, n)))
            return false;
    if (std::ferror(in.Handle()))
        return false;
    return out.Commit();
}

}  // namespace platform
