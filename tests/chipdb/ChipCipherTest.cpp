/*
 * Exercises the chip-data container cipher and the code around it: block encipherment against
 * known answers, whole container files deciphered into plain files, refusal of anything that is no
 * container, destinations that cannot be written, the pass phrase taken from a chip's INI file,
 * source file permissions and the removal of plain copies. Two tests cross-check with outside
 * programs: openssl for the AES-256 ECB container format and srec_cat for the debug-vector images.
 * Each test reports a missing program through RunProgram's -1. The container built by hand below
 * has a 16-byte header of four DWORDs, then the payload padded with zeros to a multiple of 16.
 */
#include "ChipTestSupport.h"

#include "chipdb/ChipCipher.h"
#include "chipdb/ChipPassPhrase.h"
#include "chipdb/ChipPlainCopy.h"
#include "platform/Path.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns a string of hex digit pairs into bytes, e.g. "0a1f" gives {0x0A, 0x1F}. The loop bound
// drops a trailing odd digit, and a pair that is not hex makes std::stoul throw.
std::vector<BYTE> FromHex(const std::string& hex)
{
    std::vector<BYTE> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<BYTE>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes each byte as two lower-case hex digits, high nibble first, so the byte 0xA5 becomes "a5".
// It is used to hand openssl its -K key.
std::string ToHex(const std::string& bytes)
{
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Path of a hand-made bad or edge-case container under the build tree's test data.
std::string NegativePath(const std::string& name)
{
    return std::string(HX_BINARY_DIR) + "/testdata/chips/negative/" + name;
}

// Returns the permission bits of a file, with setuid, setgid and sticky included. A failed stat
// counts as a test failure and yields 0 from the zeroed record.
mode_t ModeOf(const std::string& path)
{
    struct stat st { };
    EXPECT_EQ(0, ::stat(path.c_str(), &st));
    return st.st_mode & 07777;
}

}  // namespace

TEST(ChipCipher, KnownAnswersOfTheStandard)
{
    struct Case {
        DWORD kind;
        int keyBytes;
        const char* cipher;
    };
    const Case cases[] = {{0, 16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                          {1, 24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                          {2, 32, "8ea2b7ca516745bfeafc49904b496089"}};
    const std::vector<BYTE> plain = FromHex("00112233445566778899aabbccddeeff");
    // Each key kind takes its own key length (kinds 0, 1 and 2 take 16, 24 and 32 bytes), and the
    // key is the bytes 0, 1, 2 and so on. One 16-byte block is enciphered, compared with the
    // expected block, then deciphered back to the plain one.
    for (const Case& c : cases) {
        ChipCipherKey key{};
        key.dwKeyKind = c.kind;
        for (int i = 0; i < c.keyBytes; ++i)
            key.szKeyText[i] = static_cast<char>(i);
        std::vector<BYTE> block = plain;
        ASSERT_TRUE(CipherChipBlocks(key, block.data(), block.size(), TRUE));
        EXPECT_EQ(FromHex(c.cipher), block) << "key kind " << c.kind;
        ASSERT_TRUE(CipherChipBlocks(key, block.data(), block.size(), FALSE));
        EXPECT_EQ(plain, block);
    }
    // Mode 1 is refused for deciphering. With mode 0, a length that is no multiple of 16 (here 15)
    // is refused too.
    ChipCipherKey chained{};
    chained.dwKeyKind = 2;
    chained.dwMode = 1;
    BYTE block[16] = {};
    EXPECT_FALSE(CipherChipBlocks(chained, block, sizeof(block), FALSE));
    chained.dwMode = 0;
    EXPECT_FALSE(CipherChipBlocks(chained, block, 15, FALSE));
}

// A container enciphered by openssl, not by us, deciphers to its payload with its kind.
TEST(ChipCipher, DeciphersWhatOpensslEnciphered)
{
    platform::ScopedTempFolder dir("hxcipher");
    const std::string payload = "<?xml version=\"1.0\"?>\n<ChipInfo><Setting/></ChipInfo>\n";
    std::string plain(16, '\0');
    // The header holds the magic, the payload length, kind 9 and a fourth word; the payload
    // follows it.
    const DWORD header[4] = {kChipContainerMagic, static_cast<DWORD>(payload.size()), 9, 0xDEADBEEF};
    std::memcpy(plain.data(), header, sizeof(header));
    plain += payload;
    // The padding is needed because openssl runs with -nopad. For example, 16 header bytes plus
    // the 54-byte payload give 70, which rounds up to 80.
    plain.resize((plain.size() + 15) / 16 * 16, '\0');
    WriteFile(dir / "plain.bin", plain);

    // Hex of the pass phrase, filled with '0' digits up to 64 digits, which is a 32-byte AES-256
    // key whose bytes past the phrase are zero.
    std::string key = ToHex(kChipPassPhraseDefault);
    key.resize(64, '0');
    const int rc = RunProgram({"openssl", "enc", "-aes-256-ecb", "-nopad", "-K", key, "-in", dir / "plain.bin", "-out",
                               dir / "container.bin"});
    // RunProgram returns -1 when the program could not be started, which tells a missing tool
    // apart from a failing run.
    ASSERT_NE(-1, rc) << "openssl is missing (Debian package openssl)";
    ASSERT_EQ(0, rc);

    int nKind = -1;
    // The kind comes back from the third header word. out.xml holds only the payload, because the
    // header and the zero padding are dropped by the header's length.
    ASSERT_EQ(CHIPCIPHER_OK, DecipherFileTo(kChipPassPhraseDefault, &nKind, dir / "container.bin", dir / "out.xml"));
    EXPECT_EQ(9, nKind);
    EXPECT_EQ(payload, ReadFile(dir / "out.xml"));

    // And the other way: openssl deciphers what the fixture encipherer made.
    WriteFile(dir / "ours.bin", Encipher(payload, kChipPassPhraseDefault, 3));
    ASSERT_EQ(0,
              RunProgram({"openssl", "enc", "-d", "-aes-256-ecb", "-nopad", "-K", key, "-in", dir / "ours.bin", "-out",
                          dir / "ours.plain"}));
    const std::string back = ReadFile(dir / "ours.plain");
    // openssl leaves the 16-byte header in front, so the payload is compared from offset 16.
    ASSERT_GE(back.size(), 16 + payload.size());
    EXPECT_EQ(payload, back.substr(16, payload.size()));
}

TEST(ChipCipher, RefusesWhatIsNoContainer)
{
    platform::ScopedTempFolder dir("hxcipher");
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {NegativePath("empty.bin"), "empty file"},
        {NegativePath("truncated.xml"), "length not a multiple of 16"},
        {NegativePath("wrong_key.xml"), "enciphered under another key"},
        {NegativePath("overlong.xml"), "header length beyond the data"},
        {SourcePath("chipinfo.xml"), "plain XML"},
        {dir / "missing.xml", "missing file"},
    };
    // Every refusal gives the same code: a missing, empty or mis-sized file, one under another
    // key, one that is over-long, or plain XML. Each leaves the kind untouched at -1 and creates
    // no destination file.
    for (const auto& c : cases) {
        int nKind = -1;
        EXPECT_EQ(CHIPCIPHER_BAD_CONTAINER, DecipherFileTo(kChipPassPhraseDefault, &nKind, c.path, dir / "out.xml"))
            << c.why;
        EXPECT_EQ(-1, nKind) << c.why;
        EXPECT_FALSE(platform::FileExists(dir / "out.xml")) << c.why;
    }
}

TEST(ChipCipher, EmptyPayloadGivesAnEmptyFileAndTheKind)
{
    platform::ScopedTempFolder dir("hxcipher");
    int nKind = -1;
    ASSERT_EQ(CHIPCIPHER_OK,
              DecipherFileTo(kChipPassPhraseDefault, &nKind, NegativePath("empty_payload.bin"), dir / "out"));
    // The fixture's header carries kind 7 and an empty payload, so success writes an empty file
    // rather than no file.
    EXPECT_EQ(7, nKind);
    EXPECT_EQ("", ReadFile(dir / "out"));
}

TEST(ChipCipher, DestinationThatCannotBeWrittenIsAFailure)
{
    platform::ScopedTempFolder dir("hxcipher");
    const std::string good = std::string(HX_DRIVER_DIR) + "/Halvorin.xml";
    // A destination in a folder that does not exist fails with CHIPCIPHER_WRITE_FAILED. The kind
    // pointer may be null when the caller does not want the kind.
    EXPECT_EQ(CHIPCIPHER_WRITE_FAILED, DecipherFileTo(kChipPassPhraseDefault, nullptr, good, dir / "no/such/folder"));

    // A link planted at the destination is not followed.
    WriteFile(dir / "victim", "keep");
    ASSERT_EQ(0, ::symlink((dir / "victim").c_str(), (dir / "link").c_str()));
    EXPECT_EQ(CHIPCIPHER_WRITE_FAILED, DecipherFileTo(kChipPassPhraseDefault, nullptr, good, dir / "link"));
    // The unchanged content of victim shows that nothing was written through the link.
    EXPECT_EQ("keep", ReadFile(dir / "victim"));
}

TEST(ChipCipher, KeySetUpAndPassPhraseSetting)
{
    std::string text;
    EXPECT_EQ(CHIPCIPHER_NO_KEY, MakeChipKeyText("", text));
    // A 256-character phrase is over the limit. The 8-character phrase is accepted and copied
    // unchanged.
    EXPECT_EQ(CHIPCIPHER_KEY_TOO_LONG, MakeChipKeyText(std::string(256, 'k'), text));
    EXPECT_EQ(CHIPCIPHER_OK, MakeChipKeyText("HvOz8051", text));
    EXPECT_EQ("HvOz8051", text);
    // An empty phrase gives CHIPCIPHER_NO_KEY even though the destination could not be written, so
    // the key is checked first.
    EXPECT_EQ(CHIPCIPHER_NO_KEY, DecipherFileTo("", nullptr, SourcePath("chipinfo.xml"), "/nonexistent"));

    platform::ScopedTempFolder dir("hxcipher");
    // Without a Halvorin.ini in the folder the default phrase is used. With one, only PassPhrase
    // under [ChipData] counts: the same key under [Other] is ignored, and CRLF line ends and
    // spaces around '=' are accepted.
    EXPECT_EQ(kChipPassPhraseDefault, GetChipPassPhrase(dir.Path(), "Halvorin"));
    WriteFile(dir / "Halvorin.ini", "[Other]\r\nPassPhrase = nothere\r\n[ChipData]\r\nPassPhrase = Other8Key\r\n");
    EXPECT_EQ("Other8Key", GetChipPassPhrase(dir.Path(), "Halvorin"));

    // The setting is what the decipher step uses.
    CTestSession session;
    session.strFolder = dir.Path();
    session.strTemp = (dir / "");
    WriteFile(dir / "other.xml", Encipher("<a/>", "Other8Key"));
    CXmlDocument doc;
    // The session's folder selects the INI, so a container under Other8Key loads while the
    // installed Halvorin.xml no longer deciphers.
    EXPECT_TRUE(LoadDecipheredXml(session, dir / "other.xml", doc));
    EXPECT_FALSE(LoadDecipheredXml(session, std::string(HX_DRIVER_DIR) + "/Halvorin.xml", doc));
}

// Installed data keep their permissions: the source is only made readable for its owner.
TEST(ChipCipher, SourcePermissionsChangeOnlyAsFarAsReadingNeeds)
{
    platform::ScopedTempFolder dir("hxcipher");
    const std::string container = Encipher("<a/>");
    WriteFile(dir / "readonly.xml", container);
    // A read-only source keeps its mode.
    ASSERT_EQ(0, ::chmod((dir / "readonly.xml").c_str(), 0444));
    EXPECT_EQ(CHIPCIPHER_OK, DecipherFileTo(kChipPassPhraseDefault, nullptr, dir / "readonly.xml", dir / "a"));
    EXPECT_EQ(0444u, ModeOf(dir / "readonly.xml"));

    WriteFile(dir / "unreadable.xml", container);
    // A write-only source gains only the owner's read bit, so 0200 becomes 0600.
    ASSERT_EQ(0, ::chmod((dir / "unreadable.xml").c_str(), 0200));
    EXPECT_EQ(CHIPCIPHER_OK, DecipherFileTo(kChipPassPhraseDefault, nullptr, dir / "unreadable.xml", dir / "b"));
    EXPECT_EQ(0600u, ModeOf(dir / "unreadable.xml"));
}

// Every plain copy is removed again, whether the data deciphered and loaded or not.
TEST(ChipCipher, PlainCopiesNeverStay)
{
    platform::ScopedTempFolder work("hxwork");
    CTestSession session;
    session.strTemp = work.Path();
    const struct {
        std::string path;
        bool loads;
    } cases[] = {
        {std::string(HX_DRIVER_DIR) + "/Halvorin.xml", true},
        {NegativePath("malformed.xml"), false},
        {NegativePath("wrong_key.xml"), false},
        {NegativePath("truncated.xml"), false},
        {NegativePath("empty.bin"), false},
        {NegativePath("overlong.xml"), false},
        {SourcePath("chipinfo.xml"), false},
    };
    // Each case must leave the work folder empty, both the one that loads and each one that fails.
    for (const auto& c : cases) {
        CXmlDocument doc;
        EXPECT_EQ(c.loads, LoadDecipheredXml(session, c.path, doc) != FALSE) << c.path;
        EXPECT_TRUE(FilesIn(work.Path()).empty()) << c.path;
    }
    // A CChipPlainCopy keeps its deciphered file, readable and writable by the owner only, until
    // Remove is called.
    CChipPlainCopy copy;
    ASSERT_TRUE(DecipherChipFile(session, std::string(HX_DRIVER_DIR) + "/Halvorin.xml", copy));
    EXPECT_EQ(1u, FilesIn(work.Path()).size());
    EXPECT_EQ(0600u, ModeOf(copy.Path()));
    copy.Remove();
    EXPECT_TRUE(FilesIn(work.Path()).empty());
}

// The debug-vector images the build made from the assembler's HEX files, checked against srec_cat.
TEST(ChipData, DebugVectorImagesMatchSrecCat)
{
    platform::ScopedTempFolder dir("hxvector");
    for (const auto& [chip, size] :
         {std::pair<std::string, const char*>{"OZ51F20", "0x3E00"}, {"OZ51F40", "0x7E00"}, {"OZ51F60", "0x1E00"}}) {
        // For each chip, srec_cat turns the assembler's Intel HEX into a binary from address 0 up
        // to the given end, with gaps filled with 0xFF. The build's image must match it byte for
        // byte.
        const int rc = RunProgram({"srec_cat", SourcePath("vectors/" + chip + "_DV.ihx"), "-Intel", "-fill", "0xFF",
                                   "0", size, "-o", dir / "oracle.bin", "-Binary"});
        ASSERT_NE(-1, rc) << "srec_cat is missing (Debian package srecord)";
        ASSERT_EQ(0, rc) << chip;
        const std::string image = ReadFile(std::string(HX_DRIVER_DIR) + "/" + chip + "_DV.bin");
        EXPECT_EQ(ReadFile(dir / "oracle.bin"), image) << chip;
        // The size check keeps the index 0x7B inside the image.
        ASSERT_GT(image.size(), 0x7Eu);
        EXPECT_EQ(0x02, static_cast<BYTE>(image[0x7B]));  // LJMP into the monitor section
    }
}
