/*
 * Checks on Windows that the libraries the build links work: CNG's AES-256 in ECB mode against a
 * fixed vector and one supplied by the build, pugixml parsing and saving, and libzip writing and
 * reading archives both in memory and through a file. The anonymous-namespace helpers convert hex
 * to bytes and back, run one CNG encryption, read a whole zip entry and make compressible text for
 * the tests. The last tests call the test DLL's threaded sum and check that an exception thrown in
 * a helper reaches gtest.
 */
#include "wincheck_dll.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <bcrypt.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Takes two characters per byte, so "0a1" gives the single byte 0x0a and an odd trailing digit is
// dropped; a pair with no leading hex digit, such as "zz", makes std::stoi throw
// std::invalid_argument.
std::vector<std::uint8_t> from_hex(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string to_hex(const std::vector<std::uint8_t>& bytes)
{
    // Lowercase, high nibble first, so 0xE0 becomes "e0"; the expected ciphers in the tests are
    // compared as lowercase strings.
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<std::uint8_t> aes256_ecb(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& block)
{
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_AES_ALGORITHM, nullptr, 0)))
        throw std::runtime_error("BCryptOpenAlgorithmProvider");
    // The output is the input's size because no padding flag is passed; an input that is not a
    // whole number of 16-byte blocks makes the encrypt call fail.
    std::vector<std::uint8_t> out(block.size());
    BCRYPT_KEY_HANDLE k = nullptr;
    ULONG written = 0;
    // Each step runs only while the status is still a success, and the key and provider are
    // released before the status is checked, so a failure also frees them.
    NTSTATUS st =
        BCryptSetProperty(alg, BCRYPT_CHAINING_MODE, (PUCHAR)BCRYPT_CHAIN_MODE_ECB, sizeof(BCRYPT_CHAIN_MODE_ECB), 0);
    if (BCRYPT_SUCCESS(st))
        st = BCryptGenerateSymmetricKey(alg, &k, nullptr, 0, (PUCHAR)key.data(), (ULONG)key.size(), 0);
    if (BCRYPT_SUCCESS(st))
        st = BCryptEncrypt(k, (PUCHAR)block.data(), (ULONG)block.size(), nullptr, nullptr, 0, out.data(),
                           (ULONG)out.size(), &written, 0);
    if (k)
        BCryptDestroyKey(k);
    BCryptCloseAlgorithmProvider(alg, 0);
    // The written count is checked too, so a short result is also reported, with the last status.
    if (!BCRYPT_SUCCESS(st) || written != out.size()) {
        std::ostringstream msg;
        msg << "CNG AES failed, status 0x" << std::hex << (unsigned long)st;
        throw std::runtime_error(msg.str());
    }
    return out;
}

std::string zip_entry(zip_t* za, const char* name)
{
    zip_file_t* f = zip_fopen(za, name, 0);
    // An absent entry yields a marker string instead of an error, so an equality check fails and
    // shows that marker.
    if (!f)
        return "<missing>";
    std::string text;
    char buf[256];
    zip_int64_t n;
    // Stops when zip_fread returns 0 at the end or a negative value on error, keeping whatever was
    // read so far.
    while ((n = zip_fread(f, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    zip_fclose(f);
    return text;
}

std::string repeated_text()
{
    std::string text;
    // 200 lines of nine characters, 1800 bytes cycling through ten variants, repetitive enough
    // that deflate shrinks it, as the compressed-size check needs.
    for (int i = 0; i < 200; ++i)
        text += "MOV A,#" + std::to_string(i % 10) + "\n";
    return text;
}

}  // namespace

TEST(Cng, Aes256EcbKnownVector)
{
    // FIPS-197's AES-256 example (appendix C.3); openssl enc -aes-256-ecb -nopad gives the same.
    auto key = from_hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    auto block = from_hex("00112233445566778899aabbccddeeff");
    EXPECT_EQ(to_hex(aes256_ecb(key, block)), "8ea2b7ca516745bfeafc49904b496089");
}

TEST(Cng, Aes256EcbAsOpenSslHasIt)
{
    // KEY:BLOCK:CIPHER, the key and cipher in hex and the block 16 characters, from the build.
    const char* given = std::getenv("HX_AES_OPENSSL");
    ASSERT_NE(given, nullptr) << "the build found no openssl to compute HX_AES_OPENSSL with: install the Debian "
                                 "package openssl (scripts/setup does) and configure the build again";
    std::string s = given;
    auto a = s.find(':');
    auto b = s.find(':', a + 1);
    ASSERT_TRUE(a != std::string::npos && b != std::string::npos) << s;
    // The block is used as its raw characters, not as hex, so its 16 characters make exactly one
    // AES block.
    std::string block = s.substr(a + 1, b - a - 1);
    ASSERT_EQ(block.size(), 16u);
    EXPECT_EQ(to_hex(aes256_ecb(from_hex(s.substr(0, a)), std::vector<std::uint8_t>(block.begin(), block.end()))),
              s.substr(b + 1));
}

TEST(Pugixml, ParseQueryEditAndSave)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<chip name='probe'><sfr addr='0x80'>P0</sfr><sfr addr='0xE0'>ACC</sfr></chip>"));
    auto acc = doc.select_node("//sfr[@addr='0xE0']").node();
    ASSERT_TRUE(acc);
    EXPECT_STREQ(acc.child_value(), "ACC");
    acc.append_attribute("bits") = 8;
    std::ostringstream out;
    // Saved raw and parsed again, so the added bits attribute is checked after a full round trip.
    doc.save(out, "", pugi::format_raw);
    pugi::xml_document again;
    ASSERT_TRUE(again.load_string(out.str().c_str()));
    EXPECT_EQ(again.child("chip").find_child_by_attribute("sfr", "addr", "0xE0").attribute("bits").as_int(), 8);
}

TEST(Libzip, WriteAndReadBackInMemory)
{
    const std::string text = repeated_text();
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &err);
    ASSERT_NE(mem, nullptr);
    // An extra reference keeps the buffer source alive past zip_close, which writes the archive
    // into it; zip_source_free below drops that reference.
    zip_source_keep(mem);
    zip_t* za = zip_open_from_source(mem, ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr) << zip_error_strerror(&err);
    // With freep 0 the source reads from text in place, so text must outlive zip_close, where the
    // data is compressed and written.
    zip_source_t* data = zip_source_buffer(za, text.data(), text.size(), 0);
    zip_int64_t idx = zip_file_add(za, "code/main.a51", data, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(idx, 0) << zip_strerror(za);
    ASSERT_EQ(zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 9), 0);
    ASSERT_EQ(zip_close(za), 0);

    // The finished archive is copied out of the kept source, using a seek to the end to learn its
    // size.
    ASSERT_EQ(zip_source_open(mem), 0);
    ASSERT_EQ(zip_source_seek(mem, 0, SEEK_END), 0);
    zip_int64_t size = zip_source_tell(mem);
    ASSERT_GT(size, 0);
    ASSERT_EQ(zip_source_seek(mem, 0, SEEK_SET), 0);
    std::vector<char> bytes(static_cast<std::size_t>(size));
    ASSERT_EQ(zip_source_read(mem, bytes.data(), static_cast<zip_uint64_t>(size)), size);
    zip_source_close(mem);
    zip_source_free(mem);
    EXPECT_EQ(bytes[0], 'P');
    EXPECT_EQ(bytes[1], 'K');

    // The source only views bytes, which lives until after zip_close below; ZIP_CHECKCONS makes
    // the open check the archive's consistency.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    ASSERT_NE(src, nullptr);
    zip_t* zr = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    ASSERT_NE(zr, nullptr) << zip_error_strerror(&err);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(zr, "code/main.a51", 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    EXPECT_LT(st.comp_size, st.size);
    EXPECT_EQ(zip_entry(zr, "code/main.a51"), text);
    zip_close(zr);
}

TEST(Libzip, WriteAndReadBackTempFile)
{
    // libzip writes a file through a temporary one it renames at close: Windows file calls.
    const std::string text = repeated_text();
    auto path =
        std::filesystem::temp_directory_path() / ("hx-wincheck-" + std::to_string(GetCurrentProcessId()) + ".zip");
    const std::string name = path.string();
    int error = 0;
    zip_t* za = zip_open(name.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr) << "zip_open error " << error << " for " << name;
    zip_source_t* data = zip_source_buffer(za, text.data(), text.size(), 0);
    ASSERT_GE(zip_file_add(za, "main.a51", data, 0), 0) << zip_strerror(za);
    ASSERT_EQ(zip_close(za), 0);
    EXPECT_GT(std::filesystem::file_size(path), 0u);

    zip_t* zr = zip_open(name.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(zr, nullptr) << "zip_open error " << error;
    EXPECT_EQ(zip_get_num_entries(zr, 0), 1);
    EXPECT_EQ(zip_entry(zr, "main.a51"), text);
    zip_close(zr);
    EXPECT_TRUE(std::filesystem::remove(path));
}

// 1 + 2 + … + 10000 = 50005000, whichever thread adds each number.
TEST(Runtime, ThreadsInOurDll) { EXPECT_EQ(hxwincheck_sum(10000, 4), 10000LL * 10001 / 2); }

TEST(Runtime, ExceptionsCrossTheStaticRuntime)
{
    EXPECT_THROW(from_hex("zz"), std::invalid_argument);
    EXPECT_THAT(std::string(zip_libzip_version()), ::testing::StartsWith("1."));
}
