// Text in the system's ANSI code page, for the peers that still speak it (the 32-bit ANSI IDE). The
// system's own text is UTF-8. On Windows the text goes through UTF-16 with the process's ANSI code page
// (a character the code page lacks becomes its default character, '?'); elsewhere there is no other
// code page and the text stays as it is.
//
// WriteConsoleText writes text to a standard stream as the console shows it: on Windows a console gets
// every character (wide), a file or a pipe gets the console's output code page (the OEM code page
// when the process has no console), as the console's own programs write; elsewhere the bytes go as
// they are.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
void WriteConsoleText(std::FILE* stream, std::string_view utf8);

}  // namespace platform
