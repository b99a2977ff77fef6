/*
 * Reads a picture's pixel size from the first 64 KiB of its file, telling BMP, PNG, GIF and JPEG
 * apart by their leading bytes, then converts the size to HIMETRIC. Fixed offsets give the size
 * for BMP, PNG and GIF; JPEG needs a walk over its segments to the first frame header.
 */
#include "platform/ui/Picture.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Path.h"
#include "platform/TextFile.h"

namespace platform::ui {

namespace {

constexpr long kHeadBytes = 64 * 1024;

std::uint32_t Be16(const unsigned char* p) { return p[0] << 8 | p[1]; }
std::uint32_t Be32(const unsigned char* p) { return Be16(p) << 16 | Be16(p + 2); }
std::uint32_t Le16(const unsigned char* p) { return p[0] | p[1] << 8; }
std::uint32_t Le32(const unsigned char* p) { return Le16(p) | Le16(p + 2) << 16; }

// JPEG: the first start-of-frame segment holds the size.
bool JpegSize(const std::vector<unsigned char>& b, long& w, long& h)
{
    size_t i = 2;
    // The bound keeps every byte up to i+8, the last one a frame's width reads, in range; a frame
    // that lies past the bytes read gives false.
    while (i + 9 < b.size()) {
        if (b[i] != 0xFF)
            return false;
        const unsigned char marker = b[i + 1];
        // A run of FF bytes before a marker is padding: step one byte and read the marker again.
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        // The length counts its own two bytes but not the marker, so the next segment starts at i
        // + 2 + len.
        const size_t len = Be16(&b[i + 2]);
        if (len < 2)
            return false;
        const bool bFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (bFrame) {
            // After the marker and the length come one precision byte, then the height and the
            // width, big-endian.
            h = static_cast<long>(Be16(&b[i + 5]));
            w = static_cast<long>(Be16(&b[i + 7]));
            return true;
        }
        i += 2 + len;
    }
    return false;
}

}  // namespace

bool LoadPictureSize(const std::string& path, PictureSize& size)
{
    if (!FileExists(ToNativePath(path)))
        return false;
    TextFile f;
    if (!f.Open(ToNativePath(path), "rb"))
        return false;
    std::vector<unsigned char> b(kHeadBytes);
    b.resize(std::fread(b.data(), 1, b.size(), f.Handle()));
    f.Close();
    long w = 0;
    long h = 0;
    if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
        w = static_cast<std::int32_t>(Le32(&b[18]));
        h = static_cast<std::int32_t>(Le32(&b[22]));
        // A negative height marks a top-down bitmap; the size is its magnitude.
        if (h < 0)
            h = -h;
    } else if (b.size() >= 24 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
        w = static_cast<long>(Be32(&b[16]));
        h = static_cast<long>(Be32(&b[20]));
    } else if (b.size() >= 10 && (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0)) {
        w = static_cast<long>(Le16(&b[6]));
        h = static_cast<long>(Le16(&b[8]));
    } else if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        if (!JpegSize(b, w, h))
            return false;
    } else {
        return false;
    }
    // The cap keeps w * 2540 under about 166 million, within long. For example, 100 px becomes
    // 254000 / 96 = 2645 HIMETRIC, truncated.
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535)
        return false;
    size.nWidth = static_cast<int>(w * 2540 / 96);
    size.nHeight = static_cast<int>(h * 2540 / 96);
    return true;
}

}  // namespace platform::ui
