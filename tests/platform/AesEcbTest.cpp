/*
 * Checks platform::crypto::AesEcb, which works in place on the buffer it is given, against fixed
 * two-block vectors for 16-, 24- and 32-byte keys: each buffer is enciphered, compared with the
 * expected text, then deciphered back to the plain text. A second test checks that a 20-byte key
 * or a 15-byte length is refused and the buffer left as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/crypto/AesEcb.h"

namespace {

// Reads two hex digits per byte, so "0a1f" gives {0x0a, 0x1f}; a lone trailing digit is dropped
// because the loop needs two characters left.
std::vector<std::uint8_t> FromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// FIPS-197's example block twice, the second with its last byte changed, under the example keys of each
// size; the expected text is what `openssl enc -aes-<bits>-ecb -nopad -K <key>` gives for the same bytes.
struct AesCase {
    const char* key;
    const char* cipher;
};

const AesCase kCases[] = {
    {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55ac32d9c183e5b132e3e43fd740aa1290f"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617",
     "dda97ca4864cdfe06eaf70a0ec0d71913499fc487561555557d504b04dc4c04a"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "8ea2b7ca516745bfeafc49904b496089f062d291464cd099ccd3c9d292e23f9a"},
};

const char kPlain[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeefe";

TEST(AesEcb, EachKeySizeGivesWhatOpenSslGivesAndDeciphersBack)
{
    for (const AesCase& c : kCases) {
        SCOPED_TRACE(c.key);
        const std::vector<std::uint8_t> key = FromHex(c.key);
        std::vector<std::uint8_t> data = FromHex(kPlain);
        // The last argument picks the direction: true enciphers the buffer in place, false
        // deciphers it.
        ASSERT_TRUE(platform::crypto::AesEcb(key.data(), key.size(), data.data(), data.size(), true));
        EXPECT_EQ(FromHex(c.cipher), data);
        ASSERT_TRUE(platform::crypto::AesEcb(key.data(), key.size(), data.data(), data.size(), false));
        EXPECT_EQ(FromHex(kPlain), data);
    }
}

TEST(AesEcb, RefusesOtherKeySizesAndPartBlocksLeavingTheDataAlone)
{
    const std::vector<std::uint8_t> key = FromHex(kCases[0].key);
    const std::vector<std::uint8_t> plain = FromHex(kPlain);
    std::vector<std::uint8_t> data = plain;
    // 20 is none of the three key sizes exercised above.
    EXPECT_FALSE(platform::crypto::AesEcb(key.data(), 20, data.data(), data.size(), true));
    // 15 bytes is short of one 16-byte block.
    EXPECT_FALSE(platform::crypto::AesEcb(key.data(), key.size(), data.data(), 15, true));
    EXPECT_EQ(plain, data);
}

}  // namespace
