// Text in the system's ANSI code page, for the peers that still speak it (the 32-bit ANSI IDE). The
// system's own text is UTF-8. On Windows the text goes through UTF-16 with the process's ANSI code page
// (a character the code page lacks becomes its default character, '?'); elsewhere there is no other
// code page and the text stays as it is.
#pragma once
#include <string>
#include <string_view>

namespace platform {

std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace platform
