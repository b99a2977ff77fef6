// Writes a firmware file of the simulated ICE board: a 16 KB image of fixed pseudo-random bytes with
// the version at bytes 8223 (major) and 8221 (minor), as 8,192 Intel HEX records of two data bytes
// each (each word's bytes swapped against the image), CR LF line ends, then the end-of-file record.
//
//   hxfirmware OUT MAJOR MINOR [SEED]      MAJOR, MINOR and SEED in hexadecimal
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: hxfirmware OUT MAJOR MINOR [SEED]\n");
        return 2;
    }
    const unsigned long major = std::strtoul(argv[2], nullptr, 16);
    const unsigned long minor = std::strtoul(argv[3], nullptr, 16);
    std::uint32_t state = argc == 5 ? static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 16)) : 0x50F1u;
    if (state == 0)
        state = 1;
    std::vector<unsigned char> image(16384);
    for (auto& b : image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<unsigned char>(state >> 24);
    }
    image[0] = 0x02;  // LJMP 0x0030
    image[1] = 0x00;
    image[2] = 0x30;
    image[8223] = static_cast<unsigned char>(major);
    image[8221] = static_cast<unsigned char>(minor);

    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    for (unsigned i = 0; i < image.size() / 2; ++i) {
        const unsigned address = 2 * i;
        const unsigned d1 = image[2 * i + 1];
        const unsigned d2 = image[2 * i];
        const unsigned sum = 2 + (address >> 8) + (address & 0xFF) + d1 + d2;
        std::fprintf(f, ":02%04X00%02X%02X%02X\r\n", address, d1, d2, (0x100 - (sum & 0xFF)) & 0xFF);
    }
    std::fprintf(f, ":00000001FF\r\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
