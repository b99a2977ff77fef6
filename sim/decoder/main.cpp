// chip-decoder: plays the maker's decoder program, which is started as
//     Unvelo.exe --f <folder>/<name>.xml
// It deciphers the chip-information file it is given and writes the plain document as
// "ChipInfo_Dec.xml" in the same folder (an existing file is overwritten and keeps its permissions).
//
// The file is a container of 16-byte AES-256 blocks, each enciphered alone, under the key text padded
// with zero bytes to 32; deciphered, a 16-byte header (magic 0x55534243, payload length, kind, reserved;
// little-endian) comes before the payload, the document.
//
// Environment:
//   HALVORIN_DECODER_KEY    the key text; without it nothing is deciphered
//   HALVORIN_DECODER_MODE   now (the default): write the copy at once
//                           late: write it once the file HALVORIN_DECODER_GATE names exists (without a
//                                 gate, after 300 ms; a gate that does not come within 60 s: never)
//                           never: write nothing
//                           malformed: write the first half of the document only
//   HALVORIN_DECODER_DONE   a file that appears, whole, when the decoder has finished, whatever it
//                           did; it holds the exit status
// Exit status: 0 done as asked, 1 the input cannot be read or deciphered, 2 wrong arguments or mode,
// 3 the copy cannot be written or the gate did not come.
#include <openssl/evp.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace decoder {

constexpr std::uint32_t kMagic = 0x55534243;
constexpr std::size_t kBlock = 16;
constexpr std::size_t kHeader = 16;

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::uint32_t Le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::optional<std::string> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The payload of a container, or nothing when it is not one under this key.
std::optional<std::string> Decipher(const std::string& data, const std::string& key)
{
    if (key.empty() || key.size() > 32 || data.size() < kHeader || data.size() % kBlock != 0)
        return std::nullopt;
    unsigned char aesKey[32] = {};
    std::memcpy(aesKey, key.data(), key.size());
    std::vector<unsigned char> plain(data.size() + kBlock);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, aesKey, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
        EVP_DecryptUpdate(ctx, plain.data(), &n, reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size())) == 1 &&
        static_cast<std::size_t>(n) == data.size();
    EVP_CIPHER_CTX_free(ctx);
    if (!ok || Le32(&plain[0]) != kMagic)
        return std::nullopt;
    const std::uint32_t length = Le32(&plain[4]);
    if (length > data.size() - kHeader)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(&plain[kHeader]), length);
}

bool WriteCopy(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

bool WaitForGate()
{
    const std::string gate = Env("HALVORIN_DECODER_GATE");
    if (gate.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(gate)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The folder of the given file, either separator.
std::string CopyPathFor(const std::string& input)
{
    const std::size_t slash = input.find_last_of("/\\");
    return (slash == std::string::npos ? std::string() : input.substr(0, slash + 1)) + "ChipInfo_Dec.xml";
}

int Run(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--f") != 0)
        return 2;
    std::string mode = Env("HALVORIN_DECODER_MODE");
    if (mode.empty())
        mode = "now";
    if (mode != "now" && mode != "late" && mode != "never" && mode != "malformed")
        return 2;
    const std::optional<std::string> data = ReadAll(argv[2]);
    const std::optional<std::string> plain = data ? Decipher(*data, Env("HALVORIN_DECODER_KEY")) : std::nullopt;
    if (!plain)
        return 1;
    if (mode == "never")
        return 0;
    if (mode == "late" && !WaitForGate())
        return 3;
    const std::string text = mode == "malformed" ? plain->substr(0, plain->size() / 2) : *plain;
    return WriteCopy(CopyPathFor(argv[2]), text) ? 0 : 3;
}

}  // namespace decoder

int main(int argc, char** argv)
{
    const int status = decoder::Run(argc, argv);
    const std::string done = decoder::Env("HALVORIN_DECODER_DONE");
    if (!done.empty()) {
        std::ofstream(done + ".part", std::ios::binary) << status;
        std::error_code ec;
        std::filesystem::rename(done + ".part", done, ec);
    }
    return status;
}
