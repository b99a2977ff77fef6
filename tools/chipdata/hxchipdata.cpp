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
#include "flash/HexReader.h"

#include <algorithm>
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

// The HEX file as the driver's reader takes it, laid over the filled image.
bool HexToImage(const std::string& path, std::vector<BYTE>& image, std::string& error)
{
    CHexReader reader;
    const UINT size = static_cast<UINT>(image.size());
    reader.AllocImage(size);
    const int result = reader.ReadHexFile(path.c_str(), size);
    if (result != CHexReader::eHexOk) {
        error = result == CHexReader::eHexOverLimit ? "data beyond the image" : reader.GetError();
        return false;
    }
    const BYTE* pImage = reader.GetImage();
    const CSafeVector<HexBlock>& blocks = reader.GetBlocks();
    for (int i = 0; i < blocks.GetSize(); ++i) {
        const HexBlock block = blocks.GetAt(i);
        std::copy_n(pImage + block.nStart, block.nLength, image.begin() + block.nStart);
    }
    return true;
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
