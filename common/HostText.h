// Text across the boundary to the IDE, a 32-bit ANSI program. What it hands over (the paths and names of
// its records, the texts of its function list) is in the process's ANSI code page, and so must be what
// the driver gives it (output-window lines, progress texts, the names in the records the driver fills).
// The driver's own text is UTF-8: these are the only crossings (on Windows through the ANSI code page;
// elsewhere the text stays as it is).
#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

inline std::string FromHostText(std::string_view text) { return platform::AnsiToUtf8(text); }
inline std::string ToHostText(std::string_view text) { return platform::Utf8ToAnsi(text); }

// A text field of an IDE record, read up to its NUL or its end; a text pointer up to its NUL, a null
// pointer as empty.
template <std::size_t N>
std::string HostFieldText(const char (&field)[N])
{
    return FromHostText(std::string_view(field, strnlen(field, N)));
}

inline std::string HostPointerText(const char* psz) { return psz ? FromHostText(psz) : std::string(); }
