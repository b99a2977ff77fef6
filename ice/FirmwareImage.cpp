/*
 * Loads firmware from a text file of Intel HEX records into a fixed array of FW_IMAGE_SIZE bytes.
 * Each data record must carry exactly two bytes at the next even address, starting at 0, and
 * exactly FW_RECORD_COUNT of them are needed; bytes that no record fills stay 0xFF. m_Image
 * changes only after the whole file checks out, so a failed Load keeps the previous image.
 */
#include "ice/FirmwareImage.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/Format.h"
#include "platform/Path.h"
#include "platform/TextFile.h"

namespace {

// A firmware file is 139,277 bytes with CR LF; anything much larger is not one.
constexpr long kMaxFileSize = 256 * 1024;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The bytes of one record line (":" and the hex pairs); false when it is no such line.
bool RecordBytes(std::string_view line, std::basic_string<BYTE>& bytes)
{
    // At least 11 characters: the colon plus count, two address bytes, type and checksum as hex
    // pairs. The odd length keeps the pairs whole, so line[i + 1] is always in range.
    if (line.size() < 11 || line[0] != ':' || (line.size() - 1) % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 1; i < line.size(); i += 2) {
        const int hi = HexDigit(line[i]);
        const int lo = HexDigit(line[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.push_back(static_cast<BYTE>(hi << 4 | lo));
    }
    BYTE sum = 0;
    for (BYTE b : bytes)
        sum = static_cast<BYTE>(sum + b);
    // All bytes, checksum included, must add to 0 modulo 256, and the count byte must match the
    // length: a two-byte record has 7 bytes.
    return sum == 0 && bytes.size() == static_cast<size_t>(bytes[0]) + 5;
}

}  // namespace

CFirmwareImage::Result CFirmwareImage::Load(const std::string& strPath, std::string& strError)
{
    const std::string path = platform::ToNativePath(strPath);
    if (strPath.empty() || !platform::FileExists(path)) {
        strError = "cannot open " + strPath;
        return Result::CannotOpen;
    }
    platform::TextFile file;
    if (!file.Open(path, "rb")) {
        strError = "cannot open " + strPath;
        return Result::CannotOpen;
    }
    // Reads one byte past the limit, so a file that fills the buffer is known to be too large
    // without asking for its size.
    std::string text(kMaxFileSize + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file.Handle()));
    if (text.size() > static_cast<size_t>(kMaxFileSize)) {
        strError = "the file is too large";
        return Result::Invalid;
    }

    std::array<BYTE, FW_IMAGE_SIZE> image;
    image.fill(0xFF);
    size_t records = 0;
    bool bEnd = false;
    size_t lineNo = 0;
    std::basic_string<BYTE> bytes;
    for (size_t pos = 0; pos < text.size();) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string_view line(text.data() + pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        // Only blank lines may follow the end-of-file record.
        if (bEnd) {
            strError = platform::Format("line %zu: text after the end-of-file record", lineNo);
            return Result::Invalid;
        }
        if (!RecordBytes(line, bytes)) {
            strError = platform::Format("line %zu: not a valid record", lineNo);
            return Result::Invalid;
        }
        const BYTE type = bytes[3];
        if (type == 1 && bytes[0] == 0) {
            bEnd = true;
            continue;
        }
        const unsigned address = static_cast<unsigned>(bytes[1]) << 8 | bytes[2];
        // Record n must sit at address 2n: the third record (records is 2) sits at 0x0004.
        if (type != 0 || bytes[0] != 2 || records >= FW_RECORD_COUNT || address != 2 * records) {
            strError = platform::Format("line %zu: expected two data bytes at 0x%04zX", lineNo, 2 * records);
            return Result::Invalid;
        }
        // The pair is stored swapped: data AB CD at 0x0004 gives image[4] = 0xCD and image[5] =
        // 0xAB.
        image[2 * records + 1] = bytes[4];
        image[2 * records] = bytes[5];
        ++records;
    }
    if (records != FW_RECORD_COUNT) {
        strError = platform::Format("%zu data records, %zu expected", records, FW_RECORD_COUNT);
        return Result::Invalid;
    }
    m_Image = image;
    return Result::Loaded;
}
