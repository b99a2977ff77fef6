/*
 * Converts between a file's text and the inherited string list: LoadFile splits the text at '\n'
 * and appends the pieces, and SaveFile joins the elements with '\n' and writes them.
 */
#include "common/TextLines.h"

#include "platform/Path.h"
#include "platform/TextFile.h"

BOOL CTextLines::LoadFile(const char* path)
{
    platform::TextFile file;
    std::string text;
    if (!path || !file.Open(platform::ToNativePath(path), "r") || !file.ReadAll(text))
        return FALSE;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        // The last piece is always added, even when empty: "a\nb\n" gives "a", "b", "", which
        // SaveFile joins back into the same text.
        if (end == std::string::npos) {
            Add(text.substr(start));
            break;
        }
        Add(text.substr(start, end - start));
        start = end + 1;
    }
    return TRUE;
}

BOOL CTextLines::SaveFile(const char* path) const
{
    if (!path)
        return FALSE;
    std::string text;
    int n = GetSize();
    for (int i = 0; i < n; ++i) {
        // The separator goes only between elements, so a trailing '\n' comes back only from an
        // empty last element.
        if (i)
            text += '\n';
        text += GetAt(i);
    }
    return platform::WriteTextFile(platform::ToNativePath(path), text) ? TRUE : FALSE;
}
