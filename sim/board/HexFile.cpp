/*
 * Checks and decodes Intel HEX text into address-tagged data records for the loader. ParseHex
 * walks the text line by line and checks each record's length, digits, byte count and checksum. It
 * tracks the base address from segment and linear records and bounds each data record against
 * limit. Records gather in a local vector and reach out only once the whole text has passed, so a
 * failure leaves out as it was. ReadHexFile loads a regular file whole, runs it through ParseHex
 * and prefixes errors with the path.
 */
#include "sim/board/HexFile.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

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

// Returns false so a check can report and bail out in one return statement.
bool Fail(std::string& error, std::size_t line, const std::string& what)
{
    error = "line " + std::to_string(line) + ": " + what;
    return false;
}

}  // namespace

bool ParseHex(std::string_view text, std::uint32_t limit, std::vector<HexRecord>& out, std::string& error)
{
    std::vector<HexRecord> records;
    std::uint32_t base = 0;
    bool ended = false;
    std::size_t lineNo = 0;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        ++lineNo;
        // Trailing CR, space and tab are dropped so CRLF files and padded lines parse. Blank lines
        // are skipped but still counted for messages.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        // Once the end record is seen, only blank lines may follow.
        if (ended)
            return Fail(error, lineNo, "data after the end record");
        if (line[0] != ':')
            return Fail(error, lineNo, "record does not start with ':'");
        line.remove_prefix(1);
        // Five bytes (count, two address bytes, type and checksum) need at least ten hex digits,
        // and every byte takes exactly two.
        if (line.size() < 10 || line.size() % 2)
            return Fail(error, lineNo, "record has a bad length");
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < line.size(); i += 2) {
            const int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
            if (hi < 0 || lo < 0)
                return Fail(error, lineNo, "record holds a character that is not hexadecimal");
            bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        }
        const std::size_t count = bytes[0];
        // The count byte covers only the data field, so a record starting ":03" must carry exactly
        // 3 + 5 bytes.
        if (bytes.size() != count + 5)
            return Fail(error, lineNo, "byte count does not match the record");
        std::uint8_t sum = 0;
        // All bytes, checksum included, must sum to zero modulo 256; ":00000001FF" sums to 0x100
        // and passes.
        for (std::uint8_t b : bytes)
            sum = static_cast<std::uint8_t>(sum + b);
        if (sum != 0)
            return Fail(error, lineNo, "checksum mismatch");
        const std::uint32_t offset = static_cast<std::uint32_t>(bytes[1] << 8 | bytes[2]);
        const std::uint8_t type = bytes[3];
        const std::uint8_t* data = bytes.data() + 4;
        switch (type) {
        case 0x00: {
            // Added in 64 bits so a base near the 32-bit top cannot wrap past the limit check.
            // With limit 0x4000, 16 bytes at 0x3FF0 end exactly at 0x4000 and pass, while 17 do
            // not.
            const std::uint64_t start = static_cast<std::uint64_t>(base) + offset;
            if (start + count > limit)
                return Fail(error, lineNo, "data lies outside the memory");
            records.push_back({static_cast<std::uint32_t>(start), std::vector<std::uint8_t>(data, data + count)});
            break;
        }
        case 0x01: ended = true; break;
        case 0x02:
            if (count != 2)
                return Fail(error, lineNo, "segment record must hold 2 bytes");
            // A segment value is shifted left four bits: 0x1000 sets base 0x10000.
            base = static_cast<std::uint32_t>((data[0] << 8 | data[1]) << 4);
            break;
        case 0x04:
            if (count != 2)
                return Fail(error, lineNo, "linear address record must hold 2 bytes");
            // A linear value supplies the upper 16 bits: 0x0001 sets base 0x10000.
            base = static_cast<std::uint32_t>(data[0] << 8 | data[1]) << 16;
            break;
        case 0x03:
        case 0x05: break;
        default: return Fail(error, lineNo, "unknown record type");
        }
    }
    out = std::move(records);
    return true;
}

bool ReadHexFile(const std::string& path, std::uint32_t limit, std::vector<HexRecord>& out, std::string& error)
{
    struct stat st { };
    // Refuses a missing path, a directory or a device before opening.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a readable file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!ParseHex(text.str(), limit, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace sim
