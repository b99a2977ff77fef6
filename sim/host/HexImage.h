// The IDE's view of its own output: the Intel HEX file cut into runs of consecutive bytes, which it
// hands to the driver as flash segments (callback 15).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct HexRun {
    std::uint32_t start = 0;
    std::vector<std::uint8_t> bytes;
};

// False with a reason when the file cannot be read or a record is malformed (checksum, length, type).
bool ReadHexRuns(const std::string& path, std::vector<HexRun>& runs, std::string& error);

}  // namespace sim
