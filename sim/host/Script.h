// hxhost scripts: one command per line or per ';', '#' starts a comment that runs to the line's end.
// Each command is split into words at blanks; empty commands are dropped.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using CommandWords = std::vector<std::string>;

std::vector<CommandWords> ParseScript(std::string_view text);

// The command as it is echoed in its result line: its words joined by single blanks.
std::string JoinWords(const CommandWords& words);

// A number written in decimal or, with 0x, in hexadecimal; false when the word is not one or does not
// fit in 32 bits.
bool ParseNumber(const std::string& word, std::uint32_t& value);

}  // namespace sim
