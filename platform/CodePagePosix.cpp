/*
 * With no other code page, both conversions return a copy of the text and console output writes
 * the bytes unchanged.
 */
#include "platform/CodePage.h"

namespace platform {

std::string AnsiToUtf8(std::string_view ansi) { return std::string(ansi); }

std::string Utf8ToAnsi(std::string_view utf8) { return std::string(utf8); }

void WriteConsoleText(std::FILE* stream, std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stream); }

}  // namespace platform
