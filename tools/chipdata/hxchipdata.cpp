// hxchipdata: makes the project's chip-data fixtures.
//
//   hxchipdata encipher [--phrase TEXT] [--kind N] [--header-length N] [--truncate N] IN OUT
//       IN as a container (the chip-data format the driver deciphers). --header-length writes another
//       payload length into the header and --truncate drops bytes from the end (for negative files).
//   hxchipdata decipher [--phrase TEXT] IN OUT
//       the payload of a container; prints the kind.
//   hxchipdata image --size N [--fill HH] IN.hex OUT.bin
//       an Intel HEX file as a binary image of N bytes (the debug-vector images).
//
// The pass phrase defaults to the driver's built-in default.
#include "chipdb/ChipCipher.h"
#include "chipdb/ChipPassPhrase.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::cerr << "usage: hxchipdata encipher [--phrase TEXT] [--kind N] [--header-length N] [--truncate N] IN OUT\n"
                 "       hxchipdata decipher [--phrase TEXT] IN OUT\n"
                 "       hxchipdata image --size N [--fill HH] IN.hex OUT.bin\n";
    return 2;
}

bool ReadFile(const std::string& path, std::vector<BYTE>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const std::vector<BYTE>& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool ParseNumber(const std::string& text, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 0);
    return !text.empty() && end && *end == '\0';
}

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

// Intel HEX records 00, 01, 02 and 04 into an image of fixed size.
bool HexToImage(const std::string& path, std::vector<BYTE>& image, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    unsigned long base = 0;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] != ':' || line.size() < 11 || (line.size() - 1) % 2 != 0) {
            error = "bad record at line " + std::to_string(lineNo);
            return false;
        }
        std::vector<int> b;
        for (size_t i = 1; i + 1 < line.size(); i += 2) {
            int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
            if (hi < 0 || lo < 0) {
                error = "bad digit at line " + std::to_string(lineNo);
                return false;
            }
            b.push_back(hi << 4 | lo);
        }
        int sum = 0;
        for (int v : b)
            sum += v;
        if (static_cast<size_t>(b[0]) + 5 != b.size() || (sum & 0xFF) != 0) {
            error = "bad length or checksum at line " + std::to_string(lineNo);
            return false;
        }
        const int count = b[0], type = b[3];
        const unsigned long addr = base + (static_cast<unsigned long>(b[1]) << 8 | b[2]);
        if (type == 0) {
            if (addr + count > image.size()) {
                error = "data beyond the image at line " + std::to_string(lineNo);
                return false;
            }
            for (int i = 0; i < count; ++i)
                image[addr + i] = static_cast<BYTE>(b[4 + i]);
        } else if (type == 1) {
            return true;
        } else if (type == 2 && count == 2) {
            base = (static_cast<unsigned long>(b[4]) << 8 | b[5]) << 4;
        } else if (type == 4 && count == 2) {
            base = (static_cast<unsigned long>(b[4]) << 8 | b[5]) << 16;
        } else if (type != 3 && type != 5) {
            error = "unknown record type at line " + std::to_string(lineNo);
            return false;
        }
    }
    error = "no end record";
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    std::map<std::string, std::string> options;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc)
                return Usage();
            options[arg] = argv[++i];
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2)
        return Usage();
    const std::string phrase = options.count("--phrase") ? options["--phrase"] : kChipPassPhraseDefault;

    if (command == "encipher") {
        long long kind = 0, headerLength = -1, truncate = 0;
        if ((options.count("--kind") && !ParseNumber(options["--kind"], kind)) ||
            (options.count("--header-length") && !ParseNumber(options["--header-length"], headerLength)) ||
            (options.count("--truncate") && !ParseNumber(options["--truncate"], truncate)) || truncate < 0)
            return Usage();
        std::vector<BYTE> payload, container;
        if (!ReadFile(files[0], payload)) {
            std::cerr << "hxchipdata: cannot read " << files[0] << "\n";
            return 1;
        }
        int rc = EncipherToContainer(phrase, static_cast<DWORD>(kind), payload.data(), payload.size(), container,
                                     headerLength);
        if (rc != CHIPCIPHER_OK) {
            std::cerr << "hxchipdata: encipher failed (" << rc << ")\n";
            return 1;
        }
        container.resize(container.size() - std::min<size_t>(container.size(), static_cast<size_t>(truncate)));
        if (!WriteFile(files[1], container)) {
            std::cerr << "hxchipdata: cannot write " << files[1] << "\n";
            return 1;
        }
        return 0;
    }
    if (command == "decipher") {
        int kind = 0;
        int rc = DecipherFileTo(phrase, &kind, files[0], files[1]);
        if (rc != CHIPCIPHER_OK) {
            std::cerr << "hxchipdata: decipher failed (" << rc << ")\n";
            return 1;
        }
        std::cout << "kind " << kind << "\n";
        return 0;
    }
    if (command == "image") {
        long long size = 0, fill = 0xFF;
        if (!options.count("--size") || !ParseNumber(options["--size"], size) || size <= 0 || size > 0x100000 ||
            (options.count("--fill") && (!ParseNumber("0x" + options["--fill"], fill) || fill > 0xFF)))
            return Usage();
        std::vector<BYTE> image(static_cast<size_t>(size), static_cast<BYTE>(fill));
        std::string error;
        if (!HexToImage(files[0], image, error)) {
            std::cerr << "hxchipdata: " << files[0] << ": " << error << "\n";
            return 1;
        }
        if (!WriteFile(files[1], image)) {
            std::cerr << "hxchipdata: cannot write " << files[1] << "\n";
            return 1;
        }
        return 0;
    }
    return Usage();
}
