#include "ChipDump.h"
#include "ChipTestSupport.h"

#include "chipdb/ChipDescription.h"
#include "chipdb/ChipPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

std::string FamilyFile(const std::string& chip) { return std::string(HX_DRIVER_DIR) + "/lib/Option/" + chip + ".ozd"; }

// A small chip description: an XML part and a bracket-key part in a trailing comment.
std::string Ozd(const std::string& keys, const std::string& xml = "")
{
    return "<?xml version=\"1.0\"?>\n<ChipInfo>\n" + xml + "<!--\n" + keys + "[END]\n;-->\n</ChipInfo>\n";
}

std::vector<int> Values(const OptionMenuItem& menu, int n) { return std::vector<int>(menu.nValue, menu.nValue + n); }

class ChipDescriptionTest : public ::testing::Test {
protected:
    ChipDescriptionTest()
    {
        m_Session.strTemp = m_Work.Path();
        m_Chip.AttachSession(&m_Session);
    }
    int Load(const std::string& path) { return LoadChipDescription(m_Chip, path); }
    int LoadText(const std::string& text)
    {
        WriteFile(m_Dir / "chip.ozd", text);
        return Load(m_Dir / "chip.ozd");
    }
    OptionMenuItem& Menu(int k) { return m_Chip.LockOptionMenus()[k]; }

    platform::ScopedTempFolder m_Dir{"hxozd"};
    platform::ScopedTempFolder m_Work{"hxwork"};
    CTestSession m_Session;
    CIcInfo m_Chip;
};

}  // namespace

// Each family chip's object after a load, field by field, against its checked-in dump in
// tests/chipdb/golden/<chip>.txt (format: ChipDump.h). After a deliberate change to what a load reads,
// rewrite the dumps and review their diff:
//   HX_UPDATE_GOLDEN=1 build/bin/chipdb_tests --gtest_filter='Family/ChipGoldenTest.*'
class ChipGoldenTest : public ChipDescriptionTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(ChipGoldenTest, LoadMatchesTheCheckedInDump)
{
    const std::string chip = GetParam();
    const std::string golden = std::string(HX_SOURCE_DIR) + "/tests/chipdb/golden/" + chip + ".txt";
    ASSERT_EQ(1, Load(FamilyFile(chip)));
    const std::string dump = DumpChip(m_Chip, m_Session, m_Session.log);
    const char* pszUpdate = std::getenv("HX_UPDATE_GOLDEN");
    if (pszUpdate && *pszUpdate)
        WriteFile(golden, dump);
    EXPECT_EQ(ReadFile(golden), dump);
}

INSTANTIATE_TEST_SUITE_P(Family, ChipGoldenTest, ::testing::Values("OZ51F20", "OZ51F40", "OZ51F60"),
                         [](const auto& info) { return std::string(info.param); });

// The [CANTEDIT_SFR] list ends in 0xFF, which is no SFR of the list.
TEST_F(ChipDescriptionTest, CantEditSfrListOfAFamilyChip)
{
    ASSERT_EQ(1, Load(FamilyFile("OZ51F20")));
    EXPECT_TRUE(m_Chip.IsCantEditSfr(0xF7));
    EXPECT_FALSE(m_Chip.IsCantEditSfr(0xFF));
}

// Loading a second chip into the same object: what each load resets and what stays.
TEST_F(ChipDescriptionTest, ReloadKeepsAndResets)
{
    ASSERT_EQ(1, Load(FamilyFile("OZ51F40")));
    ASSERT_EQ(1, Load(FamilyFile("OZ51F20")));
    EXPECT_EQ(255u, m_Chip.IAPADDR);  // reset: OZ51F20 has no [IAPADDR]
    EXPECT_EQ(2u, m_Chip.IapOptionIndex);
    EXPECT_EQ(1u, m_Chip.OnChipCRC16.bOnChipCrc16);  // stays from OZ51F40
    EXPECT_EQ(0x3FF7u, m_Chip.OnChipCRC16.HiAddr);

    ASSERT_EQ(1, Load(FamilyFile("OZ51F20")));
    EXPECT_EQ(1 + 2, m_Chip.ForceChipList.GetSize());             // kept across loads, each entry once
    EXPECT_EQ("OZ51F20", m_Chip.ForceChipList.GetAt(0).strName);  // OZ51F40's entry stays first

    ASSERT_EQ(1, Load(FamilyFile("OZ51F40")));
    EXPECT_EQ(0x1F, m_Chip.LCD_ON);
    EXPECT_EQ(2, m_Chip.LCD_TYPE);
    EXPECT_EQ(1, m_Chip.bHasXramPlus);  // stays, while its blocks are emptied
    EXPECT_EQ(0, m_Chip.XramPlusBlocks.GetSize());
    EXPECT_EQ(1, m_Chip.bChkSumSkip);
    EXPECT_EQ(2, m_Chip.SystemConfig.Nodes.GetSize());
    EXPECT_EQ(2, m_Chip.VBGCheckItems.GetSize());
    EXPECT_EQ(1, m_Chip.GetOptionMenuCount());
    EXPECT_STREQ("", Menu(1).szTitle);
    EXPECT_EQ(0, m_Chip.bHasIceModeMenu);
    EXPECT_EQ(0, m_Chip.CANTEDIT_SFR_NUM);  // "00" sets the count; the old list stays, unused
    EXPECT_EQ(3u, m_Chip.CANTEDIT_SFR.size());
    EXPECT_FALSE(m_Chip.IsCantEditSfr(0xF7));

    // bHasIapSize stays once seen, and so does the ICE name of a description without [ICE_NAME].
    ASSERT_EQ(1, LoadText(Ozd("[MENU]\nOne\n")));
    EXPECT_EQ(1, m_Chip.bHasIapSize);
    EXPECT_STREQ("POMRA-51A", m_Chip.ICE_NAME);
}

TEST_F(ChipDescriptionTest, MenuSectionsEdgeCases)
{
    ASSERT_EQ(1,
              LoadText(Ozd("[MENU]\nAlpha\nBeta\nGamma\nDelta\n.\nignored\n"
                           "[ITEM]\na\x01"
                           "b\x01\nc\x01\x01"
                           "d\nx\ny\n"
                           "[FIRST]\n2A0b\n"
                           "[DIPSWITCH]\n01 0C 00 04 08\nsw any text\n02 03 01 02\n")));
    EXPECT_EQ(4, m_Chip.GetOptionMenuCount());
    EXPECT_STREQ("01. Alpha", Menu(0).szTitle);
    EXPECT_STREQ("04. Delta", Menu(3).szTitle);
    EXPECT_EQ((std::vector<int>{2, 10, 0, 11}), std::vector<int>(m_Chip.FIRST + 1, m_Chip.FIRST + 5));
    EXPECT_EQ((std::vector<std::string>{"c", "d"}), ToVector(Menu(1).Choices));  // a run of separators is one
    EXPECT_EQ(2, Menu(1).nChoiceCount);
    EXPECT_EQ((std::vector<int>{0, 4, 8}), Values(Menu(0), 3));
    EXPECT_EQ(0, Menu(1).nByteIndex);  // the "sw" line
    EXPECT_EQ(-1, Menu(1).nMask);
    EXPECT_EQ((std::vector<int>{0, 0}), Values(Menu(1), 2));
    EXPECT_EQ(2, Menu(2).nByteIndex);  // the third line is menu 2's
    EXPECT_EQ(3, Menu(2).nMask);
    EXPECT_EQ(-1, Menu(3).nMask);

    // More menus than the block holds: 63 are kept, the record after them stays empty.
    std::string many = "[MENU]\n";
    for (int i = 0; i < 70; ++i)
        many += "Menu " + std::to_string(i) + "\n";
    ASSERT_EQ(1, LoadText(Ozd(many + "[DIPSWITCH]\n09 01 00 01\n05 01 00 01\n")));
    EXPECT_EQ(63, m_Chip.GetOptionMenuCount());
    EXPECT_STREQ("63. Menu 62", Menu(62).szTitle);
    EXPECT_STREQ("", Menu(63).szTitle);
    EXPECT_EQ(-1, Menu(0).nMask);  // byte index 9 lies beyond the option bytes
    EXPECT_EQ(5, Menu(1).nByteIndex);
    EXPECT_FALSE(m_Session.log.empty());
}

TEST_F(ChipDescriptionTest, KeyRulesOfTheFormat)
{
    const std::string xml =
        "<OnChipCRC16><HiAddr>0</HiAddr><LoAddr>0</LoAddr></OnChipCRC16>\n"
        "<SystemConfig><Node><Name>Far</Name><Location>8</Location></Node>"
        "<Node><Name>High bit</Name><Location>1</Location><StartBit>9</StartBit></Node>"
        "<Node><Name>Good</Name><Location>7</Location><StartBit>7</StartBit></Node></SystemConfig>\n"
        "<MaybeSwitchID><ForceChip ID=\"7A1001\">../evil</ForceChip><ForceChip ID=\"7A1002\">OZ51F40</ForceChip>"
        "</MaybeSwitchID>\n";
    ASSERT_EQ(1, Load(FamilyFile("OZ51F20")));
    ASSERT_EQ(1,
              LoadText(Ozd("[MENU]\nOnly\n[FLASHSIZE]\n8000\n[EEPROM_SIZE]\n00\n"
                           "[OPT_SIZE]\n0A\n[XRAM_SADDR_PLUS]\n8000 80FF 9000\n"
                           "[ICROM_DLTIME]\n20\n[ICROM_DLTIME_RETRY]\n1 30 5\n"
                           "[FILE_ID]\n..\\evil\n[CANTEDIT_SFR]\n03 81 D0\n",
                           xml)));
    EXPECT_EQ(0x7FF7u, m_Chip.OnChipCRC16.HiAddr);
    EXPECT_EQ(0x7FF6u, m_Chip.OnChipCRC16.unCRC16LoAddr);
    EXPECT_EQ(0u, m_Chip.OnChipCRC16.bOnChipCrc16);
    EXPECT_EQ(8u, m_Chip.OPT_SIZE);                 // at most 8 option bytes
    ASSERT_EQ(1, m_Chip.XramPlusBlocks.GetSize());  // the unpaired 9000 is ignored
    EXPECT_EQ(256u, m_Chip.XramPlusBlocks.GetPointerAt(0)->length);
    EXPECT_EQ(30u, m_Chip.ICROM_DLTIME);
    EXPECT_STREQ("", m_Chip.FILE_ID);  // a path is no file name: not even the old one stays
    EXPECT_EQ((std::vector<BYTE>{0x81, 0xD0, 0xFF, 0xFF}), m_Chip.CANTEDIT_SFR);
    EXPECT_TRUE(m_Chip.IsCantEditSfr(0xD0));
    ASSERT_EQ(1, m_Chip.SystemConfig.Nodes.GetSize());  // nodes outside the option bytes are dropped
    EXPECT_EQ("Good", m_Chip.SystemConfig.Nodes.GetAt(0).Name);
    ASSERT_EQ(3, m_Chip.ForceChipList.GetSize());  // OZ51F20's two, then the plain name only
    EXPECT_EQ("OZ51F40", m_Chip.ForceChipList.GetAt(2).strName);

    ASSERT_EQ(1,
              LoadText(Ozd("[MENU]\nOnly\n[ICROM_DLTIME]\n20\n[ICROM_DLTIME_RETRY]\n2 30 5\n"
                           "[XRAM_SADDR_PLUS]\n80FF 8000 9000 A000\n")));
    EXPECT_EQ(20u, m_Chip.ICROM_DLTIME);
    EXPECT_EQ(0, m_Chip.XramPlusBlocks.GetSize());  // reversed and over-long ranges are refused

    // Addresses beyond the 64 KB code and XDATA spaces make the description unusable.
    for (const char* keys : {"[FLASHSIZE]\n10001\n", "[VECTOR]\nFFFC\n[VECTOR_SIZE]\n08\n", "[EADDR_ICE]\n10000\n",
                             "[XRAM_SADDR]\nFF00\n[XRAM_SIZE]\n0200\n", "[INFO_SIZE]\n81\n"}) {
        CIcInfo chip;
        chip.AttachSession(&m_Session);
        WriteFile(m_Dir / "far.ozd", Ozd(std::string("[MENU]\nOnly\n") + keys));
        EXPECT_EQ(0, LoadChipDescription(chip, m_Dir / "far.ozd")) << keys;
    }
    ASSERT_EQ(1, LoadText(Ozd("[MENU]\nOnly\n[FLASHSIZE]\n10000\n[OPT_SADDR]\n10000\n[INFO_SIZE]\n80\n")));
}

TEST_F(ChipDescriptionTest, FailuresLeaveNothingBehind)
{
    const std::string f60 = ReadFile(FamilyFile("OZ51F60"));
    const struct {
        std::string text;
        const char* why;
        const char* logged;
    } cases[] = {
        {Replaced(f60, "[MENU]", "[NOMENU]"), "no [MENU] key line", "refused: no [MENU] key line"},
        {Replaced(f60, "</ChipInfo>", ""), "malformed XML", "refused: missing, empty or not well-formed XML"},
        {"", "empty file", "refused: missing, empty or not well-formed XML"},
    };
    // Each refusal names the file and its reason in the log.
    auto lastLog = [&] { return m_Session.log.empty() ? std::string() : m_Session.log.back(); };
    for (const auto& c : cases) {
        EXPECT_EQ(0, LoadText(c.text)) << c.why;
        EXPECT_EQ(0, m_Chip.GetOptionMenuCount()) << c.why;
        EXPECT_NE(std::string::npos, lastLog().find(c.logged)) << c.why;
        EXPECT_NE(std::string::npos, lastLog().find("chip.ozd")) << c.why;
    }
    EXPECT_EQ(0, Load(""));
    EXPECT_EQ(0, Load(m_Dir / "missing.ozd"));
    EXPECT_NE(std::string::npos, lastLog().find("missing.ozd refused: missing"));

    // Enciphered descriptions (customised chip data): read through a plain copy that never stays.
    m_Session.m_Custom.bNameChange = 1;
    WriteFile(m_Dir / "ciphered.ozd", Encipher(ReadFile(FamilyFile("OZ51F20"))));
    ASSERT_EQ(1, Load(m_Dir / "ciphered.ozd"));
    EXPECT_EQ(0x7A1020u, m_Chip.CHIP_ID);
    EXPECT_EQ(9, m_Chip.GetOptionMenuCount());
    EXPECT_TRUE(FilesIn(m_Work.Path()).empty());
    for (const auto& c : cases) {
        WriteFile(m_Dir / "bad.ozd", Encipher(c.text));
        EXPECT_EQ(0, Load(m_Dir / "bad.ozd")) << c.why;
        EXPECT_TRUE(FilesIn(m_Work.Path()).empty()) << c.why;
    }
    EXPECT_EQ(0, Load(FamilyFile("OZ51F20")));  // a plain file does not decipher
    WriteFile(m_Dir / "wrongkey.ozd", Encipher(f60, "WrongKey"));
    EXPECT_EQ(0, Load(m_Dir / "wrongkey.ozd"));
    EXPECT_NE(std::string::npos, lastLog().find("wrongkey.ozd refused: it does not decipher"));
    EXPECT_TRUE(FilesIn(m_Work.Path()).empty());

    // A chip object that no session was attached to loads nothing.
    CIcInfo loose;
    EXPECT_EQ(0, LoadChipDescription(loose, FamilyFile("OZ51F20")));
}

TEST_F(ChipDescriptionTest, StringKeyOfAFileByName)
{
    char text[64] = "old";
    EXPECT_TRUE(FindKeyStringInFile(m_Session, FamilyFile("OZ51F40"), "[MAX_SYSFREQ]", text));
    EXPECT_STREQ("24M", text);
    WriteFile(m_Dir / "ciphered.ozd", Encipher(ReadFile(FamilyFile("OZ51F60"))));
    EXPECT_TRUE(FindKeyStringInFile(m_Session, m_Dir / "ciphered.ozd", "[MAX_SYSFREQ]", text));
    EXPECT_STREQ("8M", text);
    EXPECT_FALSE(FindKeyStringInFile(m_Session, m_Dir / "missing.ozd", "[MAX_SYSFREQ]", text));
    EXPECT_STREQ("8M", text);
    EXPECT_TRUE(FilesIn(m_Work.Path()).empty());

    EXPECT_TRUE(IsPlainChipName("OZ51F20_DV"));
    for (const char* bad : {"", "..", "a/b", "a\\b", "c:x", "a..b", "tab\there"})
        EXPECT_FALSE(IsPlainChipName(bad)) << bad;
    EXPECT_EQ("/d/lib/Option/X.ozd", ChipDescriptionPath("/d", "X"));
}
