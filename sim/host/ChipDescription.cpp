/*
 * Reads bracket keys from the plain-text chip description lib/Option/<chip>.ozd beside the driver
 * and turns them into addresses and refusal messages. ChipDescriptionLine finds a key's value
 * line. ChipDescriptionValue strips the blanks from it, and ChipAddress parses it as up to four
 * hexadecimal digits. XdataRanges and MemoryRefusal combine several keys to say why an address
 * holds no byte. The file is reopened and scanned on every lookup, and a missing or unreadable
 * file reads as having no keys.
 */
#include "sim/host/ChipDescription.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "sim/host/HostPlatform.h"

namespace sim {

namespace {

// The key's first value line as it stands, without its line end.
std::string ChipDescriptionLine(const std::string& driverPath, const std::string& chip, const std::string& key)
{
    std::ifstream in(PathOf(driverPath).parent_path() / "lib" / "Option" / PathOf(chip + ".ozd"));
    for (std::string line; std::getline(in, line);) {
        // A prefix test that still keeps keys apart: "[XRAM_SADDR]" does not match
        // "[XRAM_SADDR_PLUS]", because ']' and '_' differ.
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value;
        // The value is the line after the key's line. A key on the last line gives an empty value.
        std::getline(in, value);
        value.erase(std::remove(value.begin(), value.end(), '\r'), value.end());
        return value;
    }
    return {};
}

bool IsAddress(const std::string& word)
{
    // At most four digits, so every address found is between 0 and 0xFFFF, and a larger value such
    // as 10000 reads as absent.
    return !word.empty() && word.size() <= 4 &&
        std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isxdigit(c); });
}

struct Range {
    const char* what;
    long first;
    long last;
};

// The XDATA the driver serves: its window, the LCD RAM and the extra blocks ("START END" pairs).
std::vector<Range> XdataRanges(const std::string& driverPath, const std::string& chip)
{
    std::vector<Range> ranges;
    const long window = ChipAddress(driverPath, chip, "[XRAM_SADDR]");
    const long windowSize = ChipAddress(driverPath, chip, "[XRAM_SIZE]");
    if (window >= 0 && windowSize > 0)
        ranges.push_back({"XDATA", window, window + windowSize - 1});
    const long lcd = ChipAddress(driverPath, chip, "[LCD_ADDR]");
    const long lcdSize = ChipAddress(driverPath, chip, "[LCD_SIZE]");
    if (lcd >= 0 && lcdSize > 0)
        ranges.push_back({"LCD RAM", lcd, lcd + lcdSize - 1});
    std::istringstream blocks(ChipDescriptionLine(driverPath, chip, "[XRAM_SADDR_PLUS]"));
    // Pairs are read two words at a time. A pair that is not two addresses in rising order is
    // skipped, and an odd last word is dropped.
    for (std::string first, last; blocks >> first >> last;)
        if (IsAddress(first) && IsAddress(last) && std::stol(first, nullptr, 16) <= std::stol(last, nullptr, 16))
            ranges.push_back({"XDATA", std::stol(first, nullptr, 16), std::stol(last, nullptr, 16)});
    return ranges;
}

}  // namespace

std::string ChipDescriptionValue(const std::string& driverPath, const std::string& chip, const std::string& key)
{
    std::string value = ChipDescriptionLine(driverPath, chip, key);
    value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
    return value;
}

long ChipAddress(const std::string& driverPath, const std::string& chip, const std::string& key)
{
    const std::string value = ChipDescriptionValue(driverPath, chip, key);
    return IsAddress(value) ? std::stol(value, nullptr, 16) : -1;
}

std::string HexAddress(long value, int digits)
{
    char sz[16];
    // The width pads the digits after the literal 0x: 123 with 4 digits gives "0x007B".
    std::snprintf(sz, sizeof(sz), "0x%0*lX", digits, value);
    return sz;
}

std::string MemoryRefusal(const std::string& driverPath, const std::string& chip, char space, std::uint32_t offset)
{
    if (space == 'c') {
        const long flash = ChipAddress(driverPath, chip, "[FLASHSIZE]");
        // Example: [FLASHSIZE] 8000 refuses offset 0x8000 as past the flash, 0x0000-0x7FFF.
        // Without a usable size nothing is said.
        if (flash > 0 && offset >= static_cast<std::uint32_t>(flash))
            return "past the " + chip + "'s flash, 0x0000-" + HexAddress(flash - 1);
        return {};
    }
    // Without an [XRAM_SADDR] line, as with an enciphered description, the XDATA check says
    // nothing rather than refuse every address.
    if (space != 'x' || ChipDescriptionLine(driverPath, chip, "[XRAM_SADDR]").empty())
        return {};
    const std::vector<Range> ranges = XdataRanges(driverPath, chip);
    std::string named;
    for (const Range& r : ranges) {
        if (offset >= static_cast<std::uint32_t>(r.first) && offset <= static_cast<std::uint32_t>(r.last))
            return {};
        named += std::string(named.empty() ? "" : ", ") + r.what + " " + HexAddress(r.first) + "-" + HexAddress(r.last);
    }
    return ranges.empty() ? "the " + chip + " has no XDATA" : "outside the " + chip + "'s " + named;
}

}  // namespace sim
