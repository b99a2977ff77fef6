/*
 * Converts between text and hexadecimal numbers or bytes; ParseHexBytes splits on blanks and
 * checks each piece with ParseHexNumber capped at 0xFF.
 */
#include "dialogs/HexText.h"

#include <charconv>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool ParseHexNumber(std::string_view text, DWORD maxValue, DWORD& value)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    // The prefix is dropped only when digits follow: "0x" alone stays, so the parse stops at 'x'
    // and fails.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    unsigned long long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n, 16);
    // Too many digits give a range error, and "1FF" with maxValue 0xFF parses to 511 and fails the
    // cap.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n > maxValue)
        return false;
    value = static_cast<DWORD>(n);
    return true;
}

bool ParseHexBytes(std::string_view text, std::vector<BYTE>& bytes)
{
    // Collected separately so a bad piece leaves the caller's bytes as they were; blank or empty
    // text gives true and no bytes.
    std::vector<BYTE> parsed;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (IsBlank(text[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        DWORD byte = 0;
        if (!ParseHexNumber(text.substr(pos, end - pos), 0xFF, byte))
            return false;
        parsed.push_back(static_cast<BYTE>(byte));
        pos = end;
    }
    bytes = std::move(parsed);
    return true;
}

std::string HexBytesText(const BYTE* pData, std::size_t n)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Three characters per byte, trailing blank included: {0x1A, 0x0B} gives "1A 0B ".
    text.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        text += kDigits[pData[i] >> 4];
        text += kDigits[pData[i] & 0x0F];
        text += ' ';
    }
    return text;
}
