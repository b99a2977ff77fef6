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
// A path for the wide file calls: UTF-16 with the system's own separator, so that a "\\?\\" path, which
// the system takes verbatim, keeps its meaning.
std::wstring WidePath(std::string_view utf8);

}  // namespace platform::win
#endif
