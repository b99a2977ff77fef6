/*
 * Checks the key-file readers against small texts written to a temporary folder. Per these cases,
 * a value sits on the lines after its bracketed key, and later value lines overwrite earlier ones
 * until the next bracketed line. The fixture reopens one CChipKeyFile on every Load, so each call
 * reads only the newest text. The number, byte, token, string and whole-line readers are covered,
 * and so are the leading-number and token-split helpers.
 */
#include "ChipTestSupport.h"

#include "chipdb/ChipKeyFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class KeyFileTest : public ::testing::Test {
protected:
    // Overwrites keys.txt and reopens m_File on it. The returned reference is always the same
    // object, so a pointer taken from it shows only the text of the latest Load.
    CChipKeyFile& Load(const std::string& text)
    {
        WriteFile(m_Dir / "keys.txt", text);
        EXPECT_TRUE(m_File.Open(m_Dir / "keys.txt"));
        return m_File;
    }

    platform::ScopedTempFolder m_Dir{"hxkeys"};
    // Declared after m_Dir, so it is destroyed before the folder is.
    CChipKeyFile m_File;
};

}  // namespace

TEST_F(KeyFileTest, NumberForm)
{
    // The key is found anywhere in a line, comment lines included, so the first case with "; size
    // in [FLASHSIZE] below" reads 0x2000 from the line after that comment. Lines starting with ';'
    // after the key are skipped, and base-10 values that are too large saturate at 0xFFFFFFFF.
    const struct {
        const char* text;
        const char* key;
        int base;
        DWORD before;
        DWORD expected;
    } cases[] = {
        {"[IC_DPTR]\n5\n", "[IC_DPTR]", 16, 2, 2},  // one character: skipped
        {"[IC_DPTR]\n05\n", "[IC_DPTR]", 16, 2, 5},
        {"[OPT_SIZE_FORCE]\n07\n[OPT_SIZE]\n04\n", "[OPT_SIZE]", 16, 0, 4},
        {"[LCD_ADDR1]\n0480\n[LCD_ADDR]\n0400\n", "[LCD_ADDR]", 16, 0, 0x400},
        {"; size in [FLASHSIZE] below\n2000\n[FLASHSIZE]\n4000\n", "[FLASHSIZE]", 16, 0, 0x2000},
        {"[FLASHSIZE]\n4000\n;4000\n8000\n", "[FLASHSIZE]", 16, 0, 0x8000},
        {"[FLASHSIZE]\n*4000\n8000\n[NEXT]\n9000\n", "[FLASHSIZE]", 16, 0, 0x8000},
        {"[FLASHSIZE]\nsize\n", "[FLASHSIZE]", 16, 7, 0},           // not a number
        {"[FLASHSIZE]\r\n4000\r\n", "[FLASHSIZE]", 16, 0, 0x4000},  // Windows line ends
        {"[FLASHSIZE]\n4000", "[FLASHSIZE]", 16, 0, 0x4000},        // no final line end
        {"[CHIP_ID]\n  0x7A1020\n", "[CHIP_ID]", 16, 0, 0x7A1020},
        {"[ERASERSIZE]\n512\n", "[ERASERSIZE]", 10, 0, 512},
        {"[ERASERSIZE]\n99999999999\n", "[ERASERSIZE]", 10, 0, 0xFFFFFFFF},
        {"[A]\n10\n\x1a\n[B]\n20\n", "[B]", 16, 3, 3},  // 0x1A ends the text
        {"[OTHER]\n10\n", "[FLASHSIZE]", 16, 3, 3},     // absent key
    };
    // The reader returns 1 for an absent key and for a skipped value too, so those cases show only
    // in whether v keeps its before value.
    for (const auto& c : cases) {
        DWORD v = c.before;
        EXPECT_EQ(1, FindKeyNumber(&Load(c.text), c.key, &v, c.base)) << c.text;
        EXPECT_EQ(c.expected, v) << c.text;
    }
    DWORD v = 0;
    // Only a null file or a null key makes the reader return 0.
    EXPECT_EQ(0, FindKeyNumber(nullptr, "[A]", &v, 16));
    EXPECT_EQ(0, FindKeyNumber(&Load("[A]\n10\n"), nullptr, &v, 16));
}

TEST_F(KeyFileTest, BytesTokensAndStrings)
{
    BYTE bytes[10];
    // Filled with 0xEE so that any byte the reader leaves alone stays visible.
    std::memset(bytes, 0xEE, sizeof(bytes));
    // The second value line "01" overwrites only the first byte, so 0x0F and 0x3C from the first
    // line stay.
    FindKeyBytes(&Load("[OPT_MASK_A]\nFF 0F 3C\n01\n"), "[OPT_MASK_A]", bytes);
    EXPECT_EQ((std::vector<BYTE>{0x01, 0x0F, 0x3C, 0xEE}), std::vector<BYTE>(bytes, bytes + 4));
    FindKeyBytes(&Load("[OPT_MASK_A]\n1 2 3 4 5 6 7 8 9 A\n"), "[OPT_MASK_A]", bytes);
    EXPECT_EQ(8, bytes[7]);
    EXPECT_EQ(0xEE, bytes[8]);  // at most 8 bytes

    DWORD type = 0;
    // The last token on the value line wins: "03 04" gives 4.
    FindKeyTokens(&Load("[ICROM_TYPE]\n03 04\n"), "[ICROM_TYPE]", &type, 16);
    EXPECT_EQ(4u, type);

    // Sixty-two characters plus the line end are accepted, and one more character is refused.
    const std::string s62(62, 's');
    const struct {
        std::string text;
        const char* expected;
    } strings[] = {
        {"[ICE_NAME]\r\nPOMRA-51A\r\n", "POMRA-51A"},
        {"[ICE_NAME]\nAB\n", "AB"},
        {"[ICE_NAME]\nfirst\nsecond\n", "second"},
        {"[ICE_NAME]\n" + s62 + "\n", s62.c_str()},
        {"[ICE_NAME]\nkeep\n" + s62 + "x\n", "keep"},              // 64 with its line end: too long
        {"[ICE_NAME]\n" + std::string(300, 'x') + "\n", nullptr},  // read in 256-byte pieces
    };
    for (const auto& c : strings) {
        // Starts as "old" so that a buffer the reader never wrote would show.
        char text[64] = "old";
        FindKeyString(&Load(c.text), "[ICE_NAME]", text);
        // The 300-character line arrives as a 255-character piece and then a piece of 45
        // characters with the line end. Only the last piece, 300 - 255 = 45 x's, is kept.
        EXPECT_EQ(c.expected ? std::string(c.expected) : std::string(300 - 255, 'x'), text) << c.text.substr(0, 20);
    }

    std::vector<std::string> tokens;
    // Returns the space-separated tokens of the first line after the key.
    EXPECT_TRUE(FindKeyLine(&Load("[WRITE_WORD]\n1 4\n[X]\n"), "[WRITE_WORD]", tokens));
    EXPECT_EQ((std::vector<std::string>{"1", "4"}), tokens);
    EXPECT_TRUE(FindKeyLine(&Load("[IAP_SIZE]\n;comment 5\n"), "[IAP_SIZE]", tokens));  // no section rule
    EXPECT_EQ((std::vector<std::string>{";comment", "5"}), tokens);
    EXPECT_FALSE(FindKeyLine(&Load("[X]\n1\n"), "[IAP_SIZE]", tokens));
}

TEST(ChipKeyNumbers, LeadingNumbers)
{
    // Parsing stops at the first character that is not a digit of the base. "0x" gives 0, and a
    // minus sign gives 0 for the unsigned reader. ParseLeadingInt skips leading blanks and keeps
    // the sign.
    EXPECT_EQ(0x3Fu, ParseLeadingNumber("3Fzz", 16));
    EXPECT_EQ(0u, ParseLeadingNumber("0x", 16));
    EXPECT_EQ(0u, ParseLeadingNumber("-5", 10));
    EXPECT_EQ(-5, ParseLeadingInt(" -5x"));
    EXPECT_EQ(0, ParseLeadingInt("abc"));
    // Every character of the second argument separates tokens, and runs of separators give no
    // empty tokens.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), SplitTokens("  a \x01\x01 b ", " \x01"));
}
