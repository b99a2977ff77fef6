// CFirmwareImage: the ICE board's 16 KB firmware image read from a firmware file. The file is Intel
// HEX text of exactly 8,192 records, each carrying two data bytes at the next even address from 0
// (":02AAAA00D1D1D2D2CC"), optionally followed by the end-of-file record; hexadecimal digits in either
// case, lines ending in CR LF or LF. Record i gives image byte 2i + 1 = D1 and 2i = D2 (each word's
// bytes swapped against the file). Bytes 8,223 and 8,221 are the firmware's major and minor version.
//
// Load refuses, with the reason, anything else: a missing file or a folder, a short or long file, a
// record with another address, count or type, a bad checksum, a character that is no hex digit. A
// refused file leaves the image as it was, so a damaged file never reaches a board.
#pragma once
#include <array>
#include <string>

#include "platform/WinTypes.h"

inline constexpr std::size_t FW_IMAGE_SIZE = 16384;
inline constexpr std::size_t FW_RECORD_COUNT = FW_IMAGE_SIZE / 2;
inline constexpr std::size_t FW_MAJOR_AT = 8223;
inline constexpr std::size_t FW_MINOR_AT = 8221;
inline constexpr std::size_t FW_VERSION_RECORD_SIZE = 256;
inline constexpr std::size_t FW_VERSION_MINOR_AT = 29;
inline constexpr std::size_t FW_VERSION_MAJOR_AT = 31;

class CFirmwareImage {
public:
    enum class Result { Loaded, CannotOpen, Invalid };

    Result Load(const std::string& strPath, std::string& strError);
    const BYTE* Data() const { return m_Image.data(); }
    BYTE Major() const { return m_Image[FW_MAJOR_AT]; }
    BYTE Minor() const { return m_Image[FW_MINOR_AT]; }

private:
    std::array<BYTE, FW_IMAGE_SIZE> m_Image{};
};
