// UTF-8 <-> UTF-16 for the Windows backends: the driver's texts and paths are UTF-8, the system's
// wide calls take UTF-16. Invalid input is replaced, never dropped silently into a wrong path: an
// ill-formed sequence gives U+FFFD, which no existing file name matches.
#pragma once
#ifdef _WIN32
#include <string>
#include <string_view>

namespace platform::win {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace platform::win
#endif
