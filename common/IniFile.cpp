/*
 * Reads and rewrites ini-style option files one line at a time. ScanIniValue and SetIniValue share
 * one line pipeline: ReadRawLine takes a whole line, TextModeEnd turns CR LF into LF, StripLineEnd
 * drops the LF, and IsHeader and KeyMatches sort the line. GetIniValue opens the file in binary
 * mode and hands the stream to ScanIniValue. SetIniValue copies each input line into a replacement
 * file, swapping in or inserting the key line, and commits only after the whole input has been
 * read without error.
 */
#include "common/IniFile.h"

#include <cstring>

#include "common/FileUtil.h"
#include "platform/Path.h"
#include "platform/TextFile.h"

namespace {

// Cap on maxLen, so a value holds at most 249 characters plus its NUL; the string overload of
// GetIniValue sizes its buffer from this.
constexpr int kMaxValue = 250;

void UpperAscii(std::string& s, std::size_t end)
{
    // Only the first `end` characters change. KeyMatches passes the position of '=', so "key =
    // abc" becomes "KEY = abc" and the value keeps its case.
    for (std::size_t i = 0; i < end && i < s.size(); ++i)
        if (s[i] >= 'a' && s[i] <= 'z')
            s[i] = static_cast<char>(s[i] - 'a' + 'A');
}

// Case-blind only for ASCII a-z; any other byte, including code-page letters, must match exactly.
bool SameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// One whole line with its line end, however long. False at end of file.
bool ReadRawLine(FILE* f, std::string& line)
{
    line.clear();
    int c;
    while ((c = std::getc(f)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    // Any line that was read holds at least one character, so false means end of file. A last line
    // without '\n' still returns true.
    return !line.empty();
}

// The line as the Windows text-mode reader hands it over: CR LF at its end becomes "\n".
void TextModeEnd(std::string& line)
{
    std::size_t n = line.size();
    // Only a CR directly before the final LF is removed; a lone CR stays in the line and so in any
    // value.
    if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n')
        line.erase(n - 2, 1);
}

void StripLineEnd(std::string& line)
{
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
}

bool IsSkipped(const std::string& line)
{
    // Tested on the raw line before its end is stripped, so "\n" or "\r\n" on its own counts as
    // empty.
    char c = line.empty() ? '\0' : line[0];
    return c == '\0' || c == ' ' || c == '\n' || c == '\r' || c == ';' || c == '*';
}

// Called after StripLineEnd, so blanks after ']' stop the line from being a header.
bool IsHeader(const std::string& line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

std::string HeaderName(const std::string& line) { return line.substr(1, line.size() - 2); }

// Upper-cases the text before the first '=' and tells whether the line's key is `key`: the whole key,
// followed by the line's end, blanks or '=' (SYSCFG is not SYSCFG_ATK_ENABLE).
bool KeyMatches(std::string& line, const std::string& key)
{
    std::size_t eq = line.find('=');
    UpperAscii(line, eq == std::string::npos ? line.size() : eq);
    if (line.compare(0, key.size(), key) != 0)
        return false;
    // Example: key "SYSCFG" and line "syscfg_atk_enable = 1" upper-case to a matching prefix, but
    // the next character is '_', so the result is false. The line stays upper-cased for the
    // caller.
    const char next = key.size() < line.size() ? line[key.size()] : '\0';
    return next == '\0' || next == '=' || next == ' ' || next == '\t';
}

bool HasLineEnd(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

}  // namespace

BOOL ScanIniValue(FILE* stream, const char* section, const char* key, char* value, int maxLen)
{
    if (!value || maxLen <= 0)
        return FALSE;
    // Cleared before the other checks, so the caller's buffer holds "" on every later failure.
    value[0] = '\0';
    if (!key || !*key || !stream)
        return FALSE;
    // Rewound so that repeated scans of one stream each start from the top.
    std::rewind(stream);
    // The whole key: a key cut short would no longer be the line's whole key.
    std::string ukey(key);
    UpperAscii(ukey, ukey.size());
    if (maxLen > kMaxValue)
        maxLen = kMaxValue;
    const bool haveSection = section && *section;
    bool entered = false;

    std::string line;
    while (ReadRawLine(stream, line)) {
        if (line[0] == '\x1A')
            return FALSE;
        if (IsSkipped(line))
            continue;
        TextModeEnd(line);
        StripLineEnd(line);
        if (haveSection) {
            if (IsHeader(line)) {
                // Reaching another header after the matching section means the key is missing.
                // Only the first matching section is searched. Without a section, headers are not
                // special and the first matching key line in any section wins.
                if (entered)
                    return FALSE;
                entered = SameNoCase(HeaderName(line), section);
                continue;
            }
            if (!entered)
                continue;
        }
        if (!KeyMatches(line, ukey))
            continue;
        std::size_t eq = line.find('=');
        // A key line without '=' is found, with an empty value.
        if (eq == std::string::npos)
            return TRUE;
        std::size_t p = eq + 1;
        while (p < line.size() && line[p] == ' ')
            ++p;
        int stored = 0;
        // Example: "KEY =  abc // note" skips the blanks, copies "abc " up to "//", and trims to
        // "abc". The bound maxLen - 1 leaves room for the NUL.
        while (p < line.size() && stored < maxLen - 1) {
            if (line[p] == '/' && p + 1 < line.size() && line[p + 1] == '/')
                break;
            value[stored++] = line[p++];
        }
        while (stored > 0 && value[stored - 1] == ' ')
            --stored;
        value[stored] = '\0';
        return TRUE;
    }
    return FALSE;
}

BOOL GetIniValue(const char* path, const char* section, const char* key, char* value, int maxLen)
{
    if (value && maxLen > 0)
        value[0] = '\0';
    platform::TextFile file;
    // Opened "rb" so CR LF arrives unchanged; TextModeEnd does the conversion the same way on
    // every platform.
    if (!path || !file.Open(platform::ToNativePath(path), "rb"))
        return FALSE;
    return ScanIniValue(file.Handle(), section, key, value, maxLen);
}

BOOL GetIniValue(const char* path, const char* section, const char* key, std::string& value)
{
    char buf[kMaxValue + 1];
    BOOL found = GetIniValue(path, section, key, buf, static_cast<int>(sizeof buf));
    value = found ? buf : "";
    return found;
}

BOOL SetIniValue(const char* path, const char* section, const char* key, const char* value)
{
    if (!path || !key || !*key)
        return FALSE;
    if (!value)
        value = "";
    // A line end would let a value add lines or sections of its own to the file.
    if (HasLineEnd(section) || HasLineEnd(key) || HasLineEnd(value))
        return FALSE;

    const std::string file = platform::ToNativePath(path);
    platform::TextFile in;
    if (!in.Open(file, "rb"))
        return FALSE;
    // A project folder that takes no new file still lets a writable option file be rewritten.
    platform::TextFile out;
    if (!out.OpenReplace(file, true, true))
        return FALSE;

    std::string ukey = key;
    UpperAscii(ukey, ukey.size());
    // Example: key "Port", value "8" gives "PORT = 8\n", whatever spacing the old line had.
    const std::string keyLine = ukey + " = " + value + "\n";
    const bool haveSection = section && *section;
    // written: key line emitted, rest copied as read. entered: inside the target section.
    // everEntered: target seen at all. headerWritten: later headers get a blank line first.
    bool written = false;
    bool entered = false;
    bool everEntered = false;
    bool headerWritten = false;

    std::string line;
    while (ReadRawLine(in.Handle(), line)) {
        // The 0x1A line and everything after it are left out of the new file.
        if (line[0] == '\x1A')
            break;
        TextModeEnd(line);
        if (written) {
            out.Write(line);
            continue;
        }
        // Empty lines are dropped only before the change; after it, the copy above keeps them.
        if (line[0] == '\n')
            continue;
        StripLineEnd(line);
        if (haveSection) {
            if (IsHeader(line)) {
                // Leaving the target section without the key: the key line goes at the section's
                // end, then a blank line and the header that closed the section.
                if (entered) {
                    out.Write(keyLine);
                    out.Write("\n" + line + "\n");
                    written = true;
                    continue;
                }
                if (headerWritten)
                    out.Write("\n");
                out.Write("[" + HeaderName(line) + "]\n");
                headerWritten = true;
                entered = SameNoCase(HeaderName(line), section);
                everEntered = everEntered || entered;
                continue;
            }
            if (!entered) {
                out.Write(line + "\n");
                continue;
            }
        }
        // Every line reaching this point has had its key part upper-cased and is written that way.
        // Only the first matching line is replaced; later duplicates are copied unchanged.
        if (KeyMatches(line, ukey)) {
            out.Write(keyLine);
            written = true;
        } else {
            out.Write(line + "\n");
        }
    }
    // A read error returns before Commit, so the new contents never replace the file.
    if (std::ferror(in.Handle()))
        return FALSE;
    // The section never appeared, so it is added at the end of the file and the key line follows
    // below.
    if (haveSection && !everEntered) {
        if (headerWritten)
            out.Write("\n");
        out.Write(std::string("[") + section + "]\n");
    }
    // Reached when there is no section, when the target section runs to the end of the file, or
    // for a newly added section.
    if (!written)
        out.Write(keyLine);
    // Closed first, so the input is no longer held open when Commit replaces the file.
    in.Close();
    return out.Commit() ? TRUE : FALSE;
}

BOOL CopyFileContents(const char* source, const char* target, bool failIfExists)
{
    return CopyFileData(source, target, failIfExists);
}
