// Intel HEX reading for the board's loader: the whole text is checked before anything is applied.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct HexRecord {
    std::uint32_t address;
    std::vector<std::uint8_t> data;
};

// Parses data (00), end (01), extended segment (02) and extended linear (04) records; start
// records (03, 05) are accepted and ignored. Returns false with a message naming the line on any
// malformed record, bad checksum, or a byte at or above `limit`.
bool ParseHex(std::string_view text, std::uint32_t limit, std::vector<HexRecord>& out, std::string& error);

// Reads a file and parses it as above.
bool ReadHexFile(const std::string& path, std::uint32_t limit, std::vector<HexRecord>& out, std::string& error);

}  // namespace sim
