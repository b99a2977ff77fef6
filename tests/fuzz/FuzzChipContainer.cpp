// Fuzz target of the enciphered container reader. Bytes as they lie on disk rarely decipher to a
// header, so the input is enciphered first: four bytes of header length, then the payload; the
// container is then deciphered back from a file, and also read as it was given.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "chipdb/ChipCipher.h"
#include "fuzz/FuzzInput.h"
#include "platform/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string phrase = "HvOz8051";
    const std::string out = fuzz::Folder() + "/plain.xml";
    int nKind = 0;
    DecipherFileTo(phrase, &nKind, fuzz::InputFile("raw.ozd", fuzz::Bytes(data, size)), out);

    if (size < 4)
        return 0;
    std::uint32_t dwHeaderLength = 0;
    std::memcpy(&dwHeaderLength, data, 4);
    std::vector<BYTE> container;
    if (EncipherToContainer(phrase, 7, data + 4, size - 4, container, dwHeaderLength) != CHIPCIPHER_OK)
        __builtin_trap();
    const std::string path = fuzz::InputFile(
        "container.ozd", std::string_view(reinterpret_cast<const char*>(container.data()), container.size()));
    const int result = DecipherFileTo(phrase, &nKind, path, out);
    std::string plain;
    if (result == CHIPCIPHER_OK &&
        (!platform::ReadFileBytes(out, plain) || plain.size() != dwHeaderLength || nKind != 7 ||
         std::memcmp(plain.data(), data + 4, std::min<std::size_t>(plain.size(), size - 4)) != 0))
        __builtin_trap();
    if (result != CHIPCIPHER_OK && dwHeaderLength <= size - 4)
        __builtin_trap();
    return 0;
}
