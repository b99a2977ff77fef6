/*
 * Reads an Intel HEX file into runs of consecutive bytes. RecordBytes decodes and checks each
 * line. Data bytes are then stored by absolute address in an ordered map, and segment and linear
 * address records set the base added to each record's 16-bit offset. After the last line, the map
 * is walked in address order and bytes whose addresses follow on are joined into one run.
 */
#include "sim/host/HexImage.h"

#include <map>
#include <sstream>

#include "sim/host/HostPlatform.h"

namespace sim {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool RecordBytes(const std::string& line, std::vector<std::uint8_t>& out)
{
    // A record is ':' followed by an even number of hex digits, at least five bytes: count, two
    // address bytes, type and checksum.
    if (line.size() < 11 || line[0] != ':' || (line.size() - 1) % 2 != 0)
        return false;
    out.clear();
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
        const int hi = HexDigit(line[i]);
        const int lo = HexDigit(line[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        sum = static_cast<std::uint8_t>(sum + out.back());
    }
    // The checksum makes all bytes sum to 0 modulo 256, and the length must match the count:
    // ":0100000001FE" gives 01 00 00 00 01 FE, which sums to 0x100, six bytes for count 1.
    return sum == 0 && out.size() == static_cast<std::size_t>(out[0]) + 5;
}

}  // namespace

bool ReadHexRuns(const std::string& path, std::vector<HexRun>& runs, std::string& error)
{
    std::string text;
    if (!ReadWholeFile(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    std::istringstream in(text);
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::uint32_t base = 0;
    std::string line;
    std::vector<std::uint8_t> rec;
    for (int n = 1; std::getline(in, line); ++n) {
        // Trailing CRs and spaces are cut so CRLF files read alike; blank lines are skipped.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty())
            continue;
        if (!RecordBytes(line, rec)) {
            error = path + ": line " + std::to_string(n) + ": not a HEX record";
            return false;
        }
        const std::uint32_t offset = static_cast<std::uint32_t>(rec[1] << 8 | rec[2]);
        switch (rec[3]) {
        case 0:
            // A later record for the same address overwrites the earlier byte.
            for (std::size_t i = 0; i < rec[0]; ++i)
                bytes[base + offset + static_cast<std::uint32_t>(i)] = rec[4 + i];
            break;
        // End-of-file records do not stop reading, so lines after them are still parsed.
        case 1: break;
        // Type 2 sets a segment base, so 0x1000 gives base 0x10000; type 4 sets the upper 16 bits.
        case 2: base = static_cast<std::uint32_t>(rec[4] << 8 | rec[5]) << 4; break;
        case 4: base = static_cast<std::uint32_t>(rec[4] << 8 | rec[5]) << 16; break;
        case 3:
        case 5: break;
        default: error = path + ": line " + std::to_string(n) + ": unknown record type"; return false;
        }
    }
    // `runs` is cleared only after the whole file has parsed, so a failure leaves it as it was.
    runs.clear();
    for (const auto& [address, value] : bytes) {
        // Example: bytes at 0x10, 0x11 and 0x20 make the runs {0x10, 2 bytes} and {0x20, 1 byte}.
        if (runs.empty() || runs.back().start + runs.back().bytes.size() != address)
            runs.push_back({address, {}});
        runs.back().bytes.push_back(value);
    }
    return true;
}

}  // namespace sim
