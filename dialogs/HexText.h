// Hexadecimal texts of the test pages: numbers typed by the maker's engineers ("1A", "0x1a"), byte
// lists separated by blanks ("01 1a 0b 1f"), and bytes shown as "%02X " each.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

// A whole hexadecimal number, blanks around it allowed, "0x" optional: false for no digits, any other
// character, or a value above `maxValue`.
bool ParseHexNumber(std::string_view text, DWORD maxValue, DWORD& value);
// Blank-separated hexadecimal bytes, in order: false (bytes untouched) when a piece is no byte.
bool ParseHexBytes(std::string_view text, std::vector<BYTE>& bytes);
// Every byte as two upper-case digits and a blank.
std::string HexBytesText(const BYTE* pData, std::size_t n);
