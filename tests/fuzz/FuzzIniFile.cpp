// Fuzz target of the ini reader and writer: the input is "section\nkey\nvalue\n" followed by the file.
// Reading looks the key up in the file; writing sets it and must either leave the file exactly as it was
// or produce a file that reads the value back.
#include <cstring>
#include <string>

#include "common/IniFile.h"
#include "fuzz/FuzzInput.h"
#include "platform/TextFile.h"

namespace {

std::string_view NextLine(std::string_view& text)
{
    const std::size_t n = text.find('\n');
    const std::string_view line = text.substr(0, n);
    text.remove_prefix(n == std::string_view::npos ? text.size() : n + 1);
    return line;
}

bool IsPlain(const std::string& text, const char* pszExtra)
{
    for (const char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              (c != '\0' && std::strchr(pszExtra, c))))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view rest = fuzz::Bytes(data, size);
    const std::string section(NextLine(rest));
    const std::string key(NextLine(rest));
    const std::string value(NextLine(rest));
    const std::string path = fuzz::InputFile("options.ini", rest);

    char buf[64];
    GetIniValue(path.c_str(), section.c_str(), key.c_str(), buf, static_cast<int>(sizeof buf));
    std::string found;
    GetIniValue(path.c_str(), "", key.c_str(), found);

    // A plain key, section and value read back as written.
    const bool bPlain = IsPlain(key, "_.-") && !key.empty() && IsPlain(section, " _.-") && IsPlain(value, " _.-:\\") &&
        value.size() < 60 && value.find("//") == std::string::npos &&
        (value.empty() || (value.front() != ' ' && value.back() != ' '));
    if (!SetIniValue(path.c_str(), section.c_str(), key.c_str(), value.c_str())) {
        std::string after;
        if (!platform::ReadFileBytes(path, after) || after != rest)
            __builtin_trap();
        return 0;
    }
    std::string again;
    if (!platform::ReadFileBytes(path, again))
        __builtin_trap();
    if (bPlain &&
        (!GetIniValue(path.c_str(), section.c_str(), key.c_str(), buf, static_cast<int>(sizeof buf)) || value != buf))
        __builtin_trap();
    return 0;
}
