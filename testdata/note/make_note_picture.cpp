// Writes the picture of the "Compile + Make" note: a 24-bit BMP of 240 x 120 pixels showing a batch
// file's icon (a page with lines) beside an arrow, drawn from rectangles.
//
//   hxnotepicture OUT
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 120;

struct Rgb {
    unsigned char r, g, b;
};

// Paints columns x0 to x1-1 of rows y0 to y1-1; callers keep x1 <= kWidth and y1 <= kHeight.
void Fill(std::vector<Rgb>& px, int x0, int y0, int x1, int y1, Rgb c)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            px[y * kWidth + x] = c;
}

// Least significant byte first, as BMP headers store numbers: 54 becomes 36 00 00 00.
void Put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hxnotepicture OUT\n");
        return 2;
    }
    std::vector<Rgb> px(kWidth * kHeight, Rgb{240, 240, 240});
    Fill(px, 20, 15, 90, 105, Rgb{255, 255, 255});  // the page
    Fill(px, 20, 15, 90, 17, Rgb{60, 60, 60});
    Fill(px, 20, 103, 90, 105, Rgb{60, 60, 60});
    Fill(px, 20, 15, 22, 105, Rgb{60, 60, 60});
    Fill(px, 88, 15, 90, 105, Rgb{60, 60, 60});
    // Six bars four pixels high, twelve apart from y = 30; odd ones end at x = 70, even ones at
    // 80.
    for (int line = 0; line < 6; ++line)  // its lines
        Fill(px, 30, 30 + line * 12, line % 2 ? 70 : 80, 34 + line * 12, Rgb{0, 90, 180});
    Fill(px, 110, 55, 180, 65, Rgb{0, 150, 60});  // the arrow
    // The arrowhead: 25 one-pixel columns from x = 180, each a row shorter at both ends, going
    // from y 35..84 down to 59..60.
    for (int i = 0; i < 25; ++i)
        Fill(px, 180 + i, 35 + i, 181 + i, 85 - i, Rgb{0, 150, 60});

    // Rows pad to a multiple of four bytes; 240 * 3 = 720 already is one, so the padding here is
    // zero.
    const std::uint32_t rowBytes = (kWidth * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * kHeight;
    std::vector<unsigned char> out = {'B', 'M'};
    // The 14-byte file header plus the 40-byte info header put the pixels at offset 54.
    Put32(out, 54 + imageBytes);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, kWidth);
    Put32(out, kHeight);  // bottom-up rows
    // One plane and 24 bits per pixel, as two 16-bit fields.
    out.insert(out.end(), {1, 0, 24, 0});
    Put32(out, 0);
    Put32(out, imageBytes);
    Put32(out, 3780);  // 96 dpi
    Put32(out, 3780);
    Put32(out, 0);
    Put32(out, 0);
    // A positive height means the bottom row is stored first; each pixel goes out blue, green,
    // red.
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = px[y * kWidth + x];
            out.insert(out.end(), {c.b, c.g, c.r});
        }
        out.resize(out.size() + rowBytes - kWidth * 3, 0);
    }
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
